import { useId, type ReactNode } from 'react';

/** A titled region of the configuration panel, with an optional item beside its heading. */
export function ConfigSection({
  title,
  item,
  children,
}: {
  title: string;
  item?: ReactNode;
  children: ReactNode;
}) {
  const id = useId();
  return (
    <section className="kx-lp-section" aria-labelledby={id}>
      <div className="kx-lp-section__head">
        <h3 id={id} className="kx-lp-section__title">
          {title}
        </h3>
        {item}
      </div>
      <div className="kx-lp-section__body">{children}</div>
    </section>
  );
}
