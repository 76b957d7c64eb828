// What the install field may send. The engine downloads and runs the package it names, so only a
// registry package name is accepted (optionally scoped, optionally with a version, range or tag):
// never an option, a URL, a file or git source, or a path, which would fetch code from elsewhere.
const REGISTRY_PACKAGE = /^(?:@[a-z0-9~][a-z0-9._~-]*\/)?[a-z0-9~][a-z0-9._~-]*(?:@[A-Za-z0-9.^~<>=*|+-]+)?$/;

/** The package to install (the field's trimmed text), or null when it is not a plain registry package. */
export function acceptedExtensionPackage(text: string): string | null {
  const packageName = text.trim();
  if (!packageName || packageName.startsWith("-") || /\s/.test(packageName)) return null;
  return REGISTRY_PACKAGE.test(packageName) ? packageName : null;
}
