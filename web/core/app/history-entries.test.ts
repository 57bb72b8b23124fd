import { expect, test } from 'vitest';
import { entriesMoved, firstEntry, followEntry, type HistoryEntries } from './history-entries';

type Step = [`${'POP' | 'PUSH' | 'REPLACE'}`, string];

/** Follows the steps from the entry `a`; the moves from each entry shown to the next. */
function moves(steps: Step[]): (number | null)[] {
  let entries: HistoryEntries = firstEntry('a');
  return steps.map(([action, key]) => {
    const from = entries.at;
    entries = followEntry(entries, action, key);
    return entriesMoved(from, entries);
  });
}

test.each<[string, Step[], (number | null)[]]>([
  [
    'links, then Back and Forward by one and by two',
    [
      ['PUSH', 'b'],
      ['PUSH', 'c'],
      ['POP', 'b'],
      ['POP', 'a'],
      ['POP', 'c'],
    ],
    [1, 1, -1, -1, 2],
  ],
  [
    'a replaced entry is found by its new key',
    [
      ['PUSH', 'b'],
      ['REPLACE', 'b2'],
      ['POP', 'a'],
      ['POP', 'b2'],
    ],
    [1, 0, -1, 1],
  ],
  [
    'a link after going back drops the entries ahead',
    [
      ['PUSH', 'b'],
      ['POP', 'a'],
      ['PUSH', 'c'],
      ['POP', 'b'],
    ],
    [1, -1, 1, null],
  ],
  [
    'a typed address stands nowhere known; Back from it learns where it is again',
    [
      ['PUSH', 'b'],
      ['POP', 'default'],
      ['REPLACE', 'b2'],
      ['POP', 'b'],
      ['POP', 'a'],
    ],
    [1, null, null, null, -1],
  ],
  [
    'a link from an entry of unknown place starts afresh',
    [
      ['POP', 'x'],
      ['PUSH', 'c'],
      ['PUSH', 'd'],
      ['POP', 'c'],
      ['POP', 'a'],
    ],
    [null, null, 1, -1, null],
  ],
])('%s', (_, steps, expected) => {
  expect(moves(steps)).toEqual(expected);
});
