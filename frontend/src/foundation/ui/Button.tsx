import { splitProps, type JSX } from "solid-js";

// The shared button: one look per variant, built on the theme colours, so pages never restyle
// buttons by hand.
export type ButtonVariant = "primary" | "secondary" | "ghost" | "danger";
export type ButtonSize = "sm" | "md";

const VARIANTS: Record<ButtonVariant, string> = {
  primary: "bg-accent text-accent-fg hover:brightness-110",
  secondary: "bg-panel-2 text-fg hover:bg-panel-3",
  ghost: "text-muted hover:bg-panel-2 hover:text-fg",
  danger: "bg-danger text-white hover:brightness-110",
};

const SIZES: Record<ButtonSize, string> = {
  sm: "h-7 px-3 text-xs",
  md: "h-8 px-4 text-sm",
};

export interface ButtonProps extends JSX.ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  size?: ButtonSize;
}

export function buttonClass(variant: ButtonVariant = "secondary", size: ButtonSize = "sm"): string {
  return `inline-flex items-center justify-center gap-1.5 rounded-md font-medium transition-colors disabled:cursor-not-allowed disabled:opacity-50 ${VARIANTS[variant]} ${SIZES[size]}`;
}

export function Button(props: ButtonProps): JSX.Element {
  const [local, rest] = splitProps(props, ["variant", "size", "class", "type"]);
  return <button type={local.type ?? "button"} class={`${buttonClass(local.variant, local.size)} ${local.class ?? ""}`} {...rest} />;
}
