// Dictionary keys are camelCase segments; values from elsewhere (ids, settings) often are not.

/** The key segment of a value: "dev_pro" → "devPro", "aurora-blue" → "auroraBlue". */
export const keySegment = (value: string): string => value.replace(/[-_]([a-z0-9])/gi, (_, letter: string) => letter.toUpperCase());
