import { Hourglass } from 'lucide-react';

export interface ComingSoonPageProps {
  title: string;
  description: string;
}

export function ComingSoonPage({ title, description }: ComingSoonPageProps) {
  return (
    <div className="kx-soon">
      <h1 className="kx-page-title">{title}</h1>
      <div className="kx-soon__card">
        <span className="kx-soon__disc" aria-hidden="true">
          <Hourglass />
        </span>
        <div>
          <p className="kx-soon__line">Sắp có ở bản cập nhật tiếp theo.</p>
          <p className="kx-soon__description">{description}</p>
        </div>
      </div>
    </div>
  );
}
