import type { ComponentType, ReactNode } from 'react';
import { NavLink } from 'react-router';
import {
  BookMarked,
  FilePen,
  FolderOpen,
  History,
  Hourglass,
  LayoutGrid,
  ListChecks,
  PanelLeftClose,
  PanelLeftOpen,
  type LucideProps,
} from 'lucide-react';
import type { ShellProfile } from '../app/profile-seam';
import { COMING_SOON } from './top-bar';

interface NavEntry {
  label: string;
  /** None: announced but not built yet. */
  to?: string;
  icon: ComponentType<LucideProps>;
}

const GROUPS: ReadonlyArray<{ title: string; entries: readonly NavEntry[] }> = [
  {
    title: 'Khu vực biên soạn',
    entries: [
      { label: 'Soạn giáo án CV 5512', to: '/giao-an', icon: FilePen },
      { label: 'Ma trận & đề CV 7991', to: '/de-kiem-tra', icon: LayoutGrid },
      { label: 'Kho học liệu & mẫu Word', to: '/kho-hoc-lieu', icon: FolderOpen },
      { label: 'Lịch sử đã tạo', to: '/', icon: History },
    ],
  },
  {
    title: 'Học liệu THPT 2018',
    entries: [
      { label: 'Thư viện bài giảng', icon: BookMarked },
      { label: 'Chuẩn đầu ra GDPT', icon: ListChecks },
    ],
  },
];

export interface SidebarProps {
  profile: ShellProfile | null;
  collapsed: boolean;
  onToggle: () => void;
  onEditProfile: () => void;
  /** The profile card; supplied once the profile exists as a feature. */
  renderProfileCard?: (props: {
    profile: ShellProfile;
    collapsed: boolean;
    onEdit: () => void;
  }) => ReactNode;
}

export function Sidebar({
  profile,
  collapsed,
  onToggle,
  onEditProfile,
  renderProfileCard,
}: SidebarProps) {
  const hidden = collapsed ? 'sr-only' : undefined;
  return (
    <aside
      className="kx-sidebar kx-no-print"
      aria-label="Thanh bên"
      data-collapsed={collapsed ? 'true' : 'false'}
    >
      <div className="kx-sidebar__head">
        {profile && renderProfileCard ? (
          renderProfileCard({ profile, collapsed, onEdit: onEditProfile })
        ) : (
          <div className="kx-sidebar__head-space" />
        )}
      </div>
      <nav className="kx-sidebar__nav" aria-label="Điều hướng chính">
        {GROUPS.map((group) => (
          <div key={group.title} className="kx-sidebar__group">
            <p className={hidden ? `kx-sidebar__group-title ${hidden}` : 'kx-sidebar__group-title'}>
              {group.title}
            </p>
            <ul className="kx-sidebar__entries">
              {group.entries.map(({ label, to, icon: Icon }) => (
                <li key={label}>
                  {to !== undefined ? (
                    <NavLink
                      to={to}
                      end={to === '/'}
                      className="kx-nav-entry"
                      title={collapsed ? label : undefined}
                    >
                      <Icon aria-hidden="true" />
                      <span className={hidden}>{label}</span>
                    </NavLink>
                  ) : (
                    <button type="button" className="kx-nav-entry" disabled title={COMING_SOON}>
                      <Icon aria-hidden="true" />
                      <span className={hidden}>{label}</span>
                      {!collapsed && (
                        <Hourglass className="kx-nav-entry__soon" aria-hidden="true" />
                      )}
                      <span className="sr-only">{COMING_SOON}</span>
                    </button>
                  )}
                </li>
              ))}
            </ul>
          </div>
        ))}
      </nav>
      <div className="kx-sidebar__foot">
        <button
          type="button"
          className="kx-nav-entry kx-nav-entry--toggle"
          onClick={onToggle}
          aria-label={collapsed ? 'Mở rộng thanh bên' : 'Thu gọn thanh bên'}
          title={collapsed ? 'Mở rộng thanh bên' : 'Thu gọn thanh bên'}
        >
          {collapsed ? <PanelLeftOpen aria-hidden="true" /> : <PanelLeftClose aria-hidden="true" />}
          <span className={hidden} aria-hidden="true">
            Thu gọn
          </span>
        </button>
      </div>
    </aside>
  );
}
