// What the install field may send. The engine downloads and runs the package it names, so only a
// registry package name is accepted (optionally scoped, optionally with a version, range or tag):
// never an option, a URL, a file or git source, or a path, which would fetch code from elsewhere.
const PACKAGE_SPEC = /^(?:@[a-z0-9~][a-z0-9._~-]*\/)?[a-z0-9~][a-z0-9._~-]*(?:@[A-Za-z0-9.^~<>=*|+-]+)?$/;

/** The spec to send, or null when the text is not a plain registry package. */
export function acceptedExtensionSpec(text: string): string | null {
  const spec = text.trim();
  if (!spec || spec.startsWith("-") || /\s/.test(spec)) return null;
  return PACKAGE_SPEC.test(spec) ? spec : null;
}
