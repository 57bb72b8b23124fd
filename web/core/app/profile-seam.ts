// The shell's profile comes from the account's profile repository; the profile dialog
// creates and edits it.
import type { TeacherProfile } from '../../account/teacher-profile';

export { createProfileRepository as createShellProfileRepository } from '../../account/profile-repository';
export type { ProfileRepository as ShellProfileRepository } from '../../account/profile-repository';
export { PROFILE_KEY } from '../../account/profile-repository';

/** The profile every screen of the shell reads. */
export type ShellProfile = TeacherProfile;
