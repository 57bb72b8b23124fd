export interface Ids {
  /** A new random version-4 UUID, lower-case with hyphens. */
  next(): string;
}

export const randomIds: Ids = { next: () => crypto.randomUUID().toLowerCase() };
