import './assets/fonts.css';
import './assets/base.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { APP_NAME, APP_VERSION } from './core/identity';

function Placeholder() {
  return (
    <main className="placeholder">
      <h1>{APP_NAME}</h1>
      <p>Soạn giáo án và đề kiểm tra — Phiên bản {APP_VERSION}</p>
    </main>
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Placeholder />
  </StrictMode>,
);
