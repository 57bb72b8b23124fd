// Starts the fake service with one signed-in teacher, for the HTTP tests of this folder.
import { createFakeService, type FakeService } from '../../../tools/fake-service/server.mjs';

export interface FakeWithTeacher {
  fake: FakeService;
  /** A valid access token of the teacher. */
  token: string;
}

export async function startFakeWithTeacher(): Promise<FakeWithTeacher> {
  const fake = await createFakeService({
    users: [{ email: 'gv@example.vn', password: 'matkhau123', fullName: 'Giáo viên' }],
  });
  return { fake, token: fake.signIn('gv@example.vn').accessToken };
}
