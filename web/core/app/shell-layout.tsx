// The frame of every route: top bar, sidebar (left out in focus mode), and the main area with
// the notice strip. It loads the account's profile and sidebar flag each time it is built.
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
import { createShellProfileRepository, type ShellProfile } from './profile-seam';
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

  // The profile and the sidebar flag do not depend on each other: both reads go out at once,
  // as the layout is committed. Their results are applied in a fixed order: the profile's
  // failure, the flag, then the profile, which ends the loading state.
  useLayoutEffect(() => {
    let live = true;
    const reads = Promise.allSettled([repository.load(), storage.get(SIDEBAR_COLLAPSED_KEY)]);
    void reads.then(([profileRead, flagRead]) => {
      if (!live) return;
      let loaded: ShellProfile | null = null;
      if (profileRead.status === 'rejected') {
        logger.error('profile-load-failed', { code: 'PROFILE_LOAD_FAILED' });
      } else if (profileRead.value.ok) {
        loaded = profileRead.value.value;
      } else {
        logger.error('profile-load-failed', { code: profileRead.value.error.code });
      }
      if (flagRead.status === 'rejected') logger.warn('ui-prefs-load-failed');
      // Only the boolean true counts; the text "true" does not.
      else if (flagRead.value === true) useSidebarStore.getState().setSidebarCollapsed(true);
      useProfileStore.getState().setProfile(loaded);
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
