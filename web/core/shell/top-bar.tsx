import { useState } from 'react';
import { Link } from 'react-router';
import { Bell, CircleHelp, CircleUserRound, Cloud, Search } from 'lucide-react';
import { subjectLabel } from '../education/vocabularies';
import { APP_NAME } from '../identity';
import type { ShellProfile } from '../app/profile-seam';
import { HelpDialog } from './help-dialog';
import { initialsOf } from './initials';

export const COMING_SOON = 'Sắp có';

export interface TopBarProps {
  profile: ShellProfile | null;
  onOpenAccount: () => void;
}

export function TopBar({ profile, onOpenAccount }: TopBarProps) {
  const [helpOpen, setHelpOpen] = useState(false);
  return (
    <header className="kx-topbar kx-no-print">
      <Link to="/" className="kx-brand">
        <span className="kx-brand__name">{APP_NAME}</span>
        <span className="kx-brand__badge">THPT AI</span>
      </Link>
      <div className="kx-topbar__search-slot">
        <div className="kx-topbar__search" title={COMING_SOON}>
          <Search aria-hidden="true" />
          <input
            type="search"
            aria-label="Tìm kiếm"
            placeholder="Tìm giáo án, phân phối chương trình GDPT 2018, mã YCCĐ…"
            title={COMING_SOON}
            disabled
          />
        </div>
      </div>
      <div className="kx-topbar__actions">
        <button
          type="button"
          className="kx-icon-btn"
          aria-label="Đồng bộ đám mây"
          title={COMING_SOON}
          disabled
        >
          <Cloud aria-hidden="true" />
        </button>
        <button
          type="button"
          className="kx-icon-btn"
          aria-label="Trợ giúp"
          title="Trợ giúp"
          onClick={() => setHelpOpen(true)}
        >
          <CircleHelp aria-hidden="true" />
        </button>
        <button
          type="button"
          className="kx-icon-btn"
          aria-label="Thông báo"
          title={COMING_SOON}
          disabled
        >
          <Bell aria-hidden="true" />
        </button>
        <button
          type="button"
          className="kx-icon-btn"
          aria-label="Tài khoản"
          title="Tài khoản"
          onClick={onOpenAccount}
        >
          <CircleUserRound aria-hidden="true" />
        </button>
      </div>
      {profile && (
        <div className="kx-topbar__who">
          <div className="kx-topbar__who-text">
            <span className="kx-topbar__name" title={profile.fullName}>
              {profile.fullName}
            </span>
            <span className="kx-topbar__role">Giáo viên {subjectLabel(profile.subject)}</span>
          </div>
          <span className="kx-avatar" aria-hidden="true">
            {initialsOf(profile.fullName)}
          </span>
        </div>
      )}
      <HelpDialog open={helpOpen} onClose={() => setHelpOpen(false)} />
    </header>
  );
}
