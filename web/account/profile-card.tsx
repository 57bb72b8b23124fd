import { BookOpen } from 'lucide-react';
import { seriesLabel } from '../core/education/vocabularies';
import { initialsOf } from '../core/shell/initials';
import type { TeacherProfile } from './teacher-profile';
import './account.css';

export interface ProfileCardProps {
  profile: TeacherProfile;
  collapsed: boolean;
  onClick: () => void;
}

/** The sidebar's card of the teacher profile; collapsed, only the avatar shows. */
export function ProfileCard({ profile, collapsed, onClick }: ProfileCardProps) {
  const hidden = collapsed ? ' sr-only' : '';
  return (
    <button
      type="button"
      className="kx-profile-card"
      data-collapsed={collapsed ? 'true' : 'false'}
      onClick={onClick}
      aria-label={`Hồ sơ giáo viên: ${profile.fullName}`}
      title={collapsed ? `${profile.fullName} — bấm để sửa hồ sơ` : 'Bấm để sửa hồ sơ'}
    >
      <span className="kx-profile-card__row">
        <span className="kx-profile-card__avatar" aria-hidden="true">
          {initialsOf(profile.fullName)}
        </span>
        <span className={`kx-profile-card__who${hidden}`}>
          <span className="kx-profile-card__name">GV. {profile.fullName}</span>
          <span className="kx-profile-card__department">{profile.department}</span>
        </span>
      </span>
      <span className={`kx-profile-card__chip${hidden}`}>
        <BookOpen aria-hidden="true" />
        Bộ sách: {seriesLabel(profile.bookSeries)}
      </span>
    </button>
  );
}
