// The shell's profile comes from the account's profile repository. The profile dialog that
// creates and edits it arrives with the accounts feature; until then an account without a
// stored profile stays without one.
import type { TeacherProfile } from '../../account/teacher-profile';

export { createProfileRepository as createShellProfileRepository } from '../../account/profile-repository';
export type { ProfileRepository as ShellProfileRepository } from '../../account/profile-repository';
export { PROFILE_KEY } from '../../account/profile-repository';

/** The profile every screen of the shell reads. */
export type ShellProfile = TeacherProfile;
