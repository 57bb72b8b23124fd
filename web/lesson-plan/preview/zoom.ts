// Zoom of the A4 preview: null means "fit to the column", otherwise a whole percentage.

export const ZOOM_MIN = 50;
export const ZOOM_MAX = 150;
export const ZOOM_STEP = 10;

export type ZoomDirection = 1 | -1;

/** The percentage the controls show and step from. */
export function currentZoomPercent(zoom: number | null, fit: number): number {
  return zoom ?? Math.round(fit * 100);
}

/**
 * The next step. From "fit", the fit percentage is first taken to a multiple of 10 in the
 * direction of travel; the 1e-9 keeps an exact multiple (fit 0.8) from moving a whole step.
 */
export function nextZoom(zoom: number | null, fit: number, direction: ZoomDirection): number {
  const base =
    zoom ?? (direction > 0 ? Math.floor(fit * 10 + 1e-9) * 10 : Math.ceil(fit * 10 - 1e-9) * 10);
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, base + ZOOM_STEP * direction));
}

/**
 * The fit factor: the column's inner width over the page width, never above 1. Null while
 * either is not measured yet (a hidden column), so the last fit stays.
 */
export function fitFactor(innerWidth: number, pageWidth: number): number | null {
  if (!(pageWidth > 0) || !(innerWidth > 0)) return null;
  return Math.min(1, innerWidth / pageWidth);
}
