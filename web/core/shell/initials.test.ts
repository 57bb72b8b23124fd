import { expect, test } from 'vitest';
import { initialsOf } from './initials';

test.each([
  ['Nguyễn Thị Lan', 'NL'],
  ['  lan  ', 'L'],
  ['đặng văn  ánh', 'ĐÁ'],
  ['', ''],
])('initialsOf(%j) is %j', (name, initials) => {
  expect(initialsOf(name)).toBe(initials);
});
