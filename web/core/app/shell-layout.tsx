// The frame of every route: top bar, sidebar (left out in focus mode), and the main area with
// the notice strip. It loads the account's profile and sidebar flag each time it is built; the
// first time on a signed-in start, the start has just read them.
import { useCallback, useLayoutEffect, useMemo, useState } from 'react';
import { Outlet, useLocation } from 'react-router';
import { AccountDialog } from '../../account/account-dialog';
import { ProfileCard } from '../../account/profile-card';
import { ProfileDialog } from '../../account/profile-dialog';
import type { TeacherProfile } from '../../account/teacher-profile';
import { useSession } from '../../account/use-session';
import { setDirty } from '../unsaved/dirty-sources';
import { VersionSection } from '../../updates/version-section';
import { useServices } from '../services';
import { useFocusStore } from '../shell/focus-store';
import { Sidebar } from '../shell/sidebar';
import { TopBar } from '../shell/top-bar';
import { BusyLine } from './busy-line';
import { PageErrorBoundary } from './page-error-boundary';
import { createShellProfileRepository } from './profile-seam';
import { applyShellReads, readShell, takeReadAhead } from './shell-reads';
import {
  recordSavedProfile,
  SIDEBAR_COLLAPSED_KEY,
  useProfileStore,
  useSidebarStore,
} from './ui-stores';
import '../shell/shell.css';

function noticeOf(state: unknown): string | null {
  if (typeof state !== 'object' || state === null) return null;
  const notice = (state as { notice?: unknown }).notice;
  return typeof notice === 'string' && notice !== '' ? notice : null;
}

export function ShellLayout() {
  const { storage, clock, logger, auth, updates } = useServices();
  const repository = useMemo(() => createShellProfileRepository(storage, clock), [storage, clock]);
  const status = useProfileStore((s) => s.status);
  const profile = useProfileStore((s) => s.profile);
  const collapsed = useSidebarStore((s) => s.sidebarCollapsed);
  const focused = useFocusStore((s) => s.focused);
  const location = useLocation();
  const notice = noticeOf(location.state);
  const [accountOpen, setAccountOpen] = useState(false);
  const [editingProfile, setEditingProfile] = useState(false);
  const suggestedName = useSession(auth).user?.fullName;
  // While the account has no profile the setup dialog stays open over every route.
  const mustSetUp = status === 'ready' && profile === null;

  const profileSaved = useCallback(
    (saved: TeacherProfile) => {
      recordSavedProfile(saved, logger);
      setEditingProfile(false);
    },
    [logger],
  );

  // Read as the layout is committed, unless the start has just read them for this account.
  useLayoutEffect(() => {
    if (takeReadAhead(storage)) return;
    let live = true;
    void readShell(repository, storage).then((reads) => {
      if (live) applyShellReads(reads, logger);
    });
    return () => {
      live = false;
    };
  }, [repository, storage, logger]);

  const toggleSidebar = useCallback(() => {
    const next = !useSidebarStore.getState().sidebarCollapsed;
    useSidebarStore.getState().setSidebarCollapsed(next);
    storage.set(SIDEBAR_COLLAPSED_KEY, next).catch(() => logger.warn('ui-prefs-save-failed'));
  }, [storage, logger]);

  return (
    // Unseen for a moment while the profile loads: a quick load paints the finished shell.
    <div className={status === 'loading' ? 'kx-shell kx-reveal-late' : 'kx-shell'}>
      <TopBar profile={profile} onOpenAccount={() => setAccountOpen(true)} />
      <div className="kx-shell__row">
        {!focused && (
          <Sidebar
            profile={profile}
            collapsed={collapsed}
            onToggle={toggleSidebar}
            onEditProfile={() => setEditingProfile(true)}
            renderProfileCard={({ profile: shown, collapsed: narrow, onEdit }) => (
              <ProfileCard profile={shown} collapsed={narrow} onClick={onEdit} />
            )}
          />
        )}
        <main className="kx-shell__main">
          {notice !== null && (
            <p className="kx-notice" role="status">
              {notice}
            </p>
          )}
          {status === 'loading' ? (
            <BusyLine text="Đang mở…" />
          ) : (
            <PageErrorBoundary resetKey={location.pathname} logger={logger}>
              <Outlet />
            </PageErrorBoundary>
          )}
        </main>
      </div>
      <ProfileDialog
        open={mustSetUp || editingProfile}
        mode={mustSetUp ? 'setup' : 'edit'}
        initial={profile}
        suggestedName={suggestedName}
        onSubmit={(input) => repository.save(input)}
        onSaved={profileSaved}
        onCancel={() => setEditingProfile(false)}
        onDirtyChange={(dirty) => setDirty('profile', dirty)}
        footer={<VersionSection updates={updates} />}
      />
      <AccountDialog session={auth} open={accountOpen} onClose={() => setAccountOpen(false)} />
    </div>
  );
}
