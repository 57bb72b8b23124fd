// Lays the A4 page out at the chosen scale and measures how far it must shrink to fit the
// column; the zoom controls of the toolbar step through the percentages.
import { useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { Minus, Plus } from 'lucide-react';
import { Button } from '../../core/ui';
import { ZOOM_MAX, ZOOM_MIN, currentZoomPercent, fitFactor, nextZoom } from './zoom';

export interface PreviewZoomProps {
  /** The zoom as a fraction, or null to fit the column. */
  scale: number | null;
  fit: number;
  onFit: (fit: number) => void;
  children: ReactNode;
}

export function PreviewZoom({ scale, fit, onFit, children }: PreviewZoomProps) {
  const container = useRef<HTMLDivElement>(null);
  const measure = useRef<HTMLDivElement>(null);
  const content = useRef<HTMLDivElement>(null);
  const report = useRef(onFit);
  report.current = onFit;
  // The content's own size, unscaled; the frame takes the scaled size so the scroll area
  // follows it (a transform alone leaves the layout at the unscaled size).
  const [natural, setNatural] = useState<{ width: number; height: number } | null>(null);

  // Before paint, so the page never shows at a scale it is about to leave.
  useLayoutEffect(() => {
    const box = container.current;
    const ruler = measure.current;
    if (!box || !ruler) return;
    let last: number | null = null;
    const update = () => {
      const style = getComputedStyle(box);
      const inner =
        box.clientWidth -
        parseFloat(style.paddingLeft || '0') -
        parseFloat(style.paddingRight || '0');
      const next = fitFactor(inner, ruler.getBoundingClientRect().width);
      if (next === null || next === last) return;
      last = next;
      report.current(next);
    };
    update();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(update);
    observer.observe(box);
    return () => observer.disconnect();
  }, []);

  useLayoutEffect(() => {
    const el = content.current;
    if (!el) return;
    const update = () =>
      setNatural((was) =>
        was?.width === el.offsetWidth && was.height === el.offsetHeight
          ? was
          : { width: el.offsetWidth, height: el.offsetHeight },
      );
    update();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(update);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  const applied = scale ?? fit;
  // A transform rather than CSS zoom: WebKit reports the boxes of zoomed content unscaled,
  // which would send clicks and the editors' carets to the wrong place.
  const sized = natural !== null && natural.width > 0;
  return (
    <div className="kx-zoom" ref={container}>
      {/* Zero height and clipped, so the ruler never widens the scroll area. */}
      <div className="kx-zoom__ruler-box" aria-hidden="true">
        <div className="kx-zoom__ruler" ref={measure} />
      </div>
      <div className="kx-zoom__frame" data-scale={String(applied)}>
        <div
          className="kx-zoom__box"
          style={
            sized ? { width: natural.width * applied, height: natural.height * applied } : undefined
          }
        >
          <div
            className="kx-zoom__content"
            ref={content}
            style={applied === 1 ? undefined : { transform: `scale(${applied})` }}
          >
            {children}
          </div>
        </div>
      </div>
    </div>
  );
}

export interface ZoomControlsProps {
  zoom: number | null;
  fit: number;
  onZoom: (zoom: number | null) => void;
}

export function ZoomControls({ zoom, fit, onZoom }: ZoomControlsProps) {
  const percent = currentZoomPercent(zoom, fit);
  return (
    <div className="kx-zoom-controls">
      <Button
        variant="ghost"
        size="icon"
        aria-label="Thu nhỏ"
        title="Thu nhỏ"
        disabled={percent <= ZOOM_MIN}
        onClick={() => onZoom(nextZoom(zoom, fit, -1))}
      >
        <Minus aria-hidden="true" />
      </Button>
      <Button
        variant="ghost"
        size="sm"
        className="kx-zoom-controls__label"
        title="Bấm để về vừa cột"
        onClick={() => onZoom(null)}
      >
        {zoom === null ? 'Vừa cột' : `${zoom}%`}
      </Button>
      <Button
        variant="ghost"
        size="icon"
        aria-label="Phóng to"
        title="Phóng to"
        disabled={percent >= ZOOM_MAX}
        onClick={() => onZoom(nextZoom(zoom, fit, 1))}
      >
        <Plus aria-hidden="true" />
      </Button>
    </div>
  );
}
