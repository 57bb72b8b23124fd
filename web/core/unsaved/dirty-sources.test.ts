import { beforeEach, describe, expect, it, vi } from 'vitest';
import {
  anyDirty,
  dirtySourcesStore,
  registerSaver,
  reset as resetDirtySources,
  saveAllDirty,
  setDirty,
  type DirtySourceKey,
} from './dirty-sources';
import { commitChangedEdits, hasChangedEdits, openEdit } from './open-edits';

const cleanups: (() => void)[] = [];
function register(key: DirtySourceKey, saver: () => Promise<boolean>) {
  cleanups.push(registerSaver(key, saver));
}

beforeEach(() => {
  cleanups.splice(0).forEach((c) => c());
  resetDirtySources();
});

describe('dirty flags', () => {
  it('notifies only on a change and keeps first-report order', () => {
    const seen = vi.fn();
    const off = dirtySourcesStore.subscribe(seen);
    setDirty('exam', false);
    setDirty('lesson-plan', true);
    setDirty('lesson-plan', true);
    setDirty('exam', true);
    off();
    expect(seen).toHaveBeenCalledTimes(3);
    expect([...dirtySourcesStore.getState().sources.keys()]).toEqual(['exam', 'lesson-plan']);
    expect(anyDirty()).toBe(true);
  });

  it('is clean after reset until a source reports dirty again', () => {
    setDirty('profile', true);
    resetDirtySources();
    expect(anyDirty()).toBe(false);
    setDirty('profile', false);
    expect(anyDirty()).toBe(false);
    setDirty('profile', true);
    expect(anyDirty()).toBe(true);
  });
});

describe('saveAllDirty', () => {
  it('with nothing dirty runs no saver', async () => {
    const saver = vi.fn(async () => true);
    register('exam', saver);
    setDirty('exam', false);
    expect(await saveAllDirty()).toEqual({ ok: true });
    expect(saver).not.toHaveBeenCalled();
  });

  it('reports a dirty source without a saver, and a failing saver, and still saves the rest', async () => {
    const order: string[] = [];
    setDirty('profile', true);
    setDirty('exam', true);
    setDirty('lesson-plan', true);
    register('exam', async () => {
      order.push('exam');
      throw new Error('đĩa đầy');
    });
    register('lesson-plan', async () => {
      order.push('lesson-plan');
      return true;
    });
    expect(await saveAllDirty()).toEqual({ ok: false, failed: ['profile', 'exam'] });
    expect(order).toEqual(['exam', 'lesson-plan']);
    // Flags are the pages' business, not the saver run's.
    expect(anyDirty()).toBe(true);
  });

  it('counts a saver answering false as failed and runs savers one at a time', async () => {
    let running = 0;
    let most = 0;
    const slow = (answer: boolean) => async () => {
      running++;
      most = Math.max(most, running);
      await new Promise((r) => setTimeout(r, 1));
      running--;
      return answer;
    };
    setDirty('lesson-plan', true);
    setDirty('exam', true);
    register('lesson-plan', slow(false));
    register('exam', slow(true));
    expect(await saveAllDirty()).toEqual({ ok: false, failed: ['lesson-plan'] });
    expect(most).toBe(1);
  });

  it("an older page's clean-up does not remove a newer saver", async () => {
    setDirty('exam', true);
    const offOld = registerSaver('exam', async () => false);
    register('exam', async () => true);
    offOld();
    expect(await saveAllDirty()).toEqual({ ok: true });
  });
});

describe('text open in field editors', () => {
  const track = (source: DirtySourceKey | null, commit = () => {}) => {
    const handle = openEdit({ source, commit });
    cleanups.push(() => handle.close());
    return handle;
  };

  it('is unsaved work while it differs from its document', () => {
    const edit = track('lesson-plan');
    expect(anyDirty()).toBe(false);
    edit.setChanged(true);
    expect(anyDirty()).toBe(true);
    expect(hasChangedEdits('lesson-plan')).toBe(true);
    expect(hasChangedEdits('exam')).toBe(false);
    edit.setChanged(false);
    expect(anyDirty()).toBe(false);
    edit.setChanged(true);
    edit.close();
    expect(anyDirty()).toBe(false);
  });

  it.each([
    { name: 'with its flag clean', flag: false },
    { name: 'with no flag reported yet', flag: undefined },
  ])('makes saveAllDirty run its source’s saver $name', async ({ flag }) => {
    if (flag !== undefined) setDirty('exam', flag);
    const saver = vi.fn(async () => true);
    register('exam', saver);
    register('lesson-plan', async () => true);
    track('exam').setChanged(true);
    expect(await saveAllDirty()).toEqual({ ok: true });
    expect(saver).toHaveBeenCalledTimes(1);
  });

  it('is committed per source before a save, and forgotten on reset', () => {
    const commits: string[] = [];
    track('lesson-plan', () => commits.push('lesson-plan')).setChanged(true);
    track('exam', () => commits.push('exam')).setChanged(true);
    track('exam', () => commits.push('unchanged'));
    commitChangedEdits('exam');
    expect(commits).toEqual(['exam']);
    const edit = track('exam');
    edit.setChanged(true);
    resetDirtySources();
    expect(anyDirty()).toBe(false);
    expect(edit.isOpen()).toBe(false);
    edit.setChanged(true);
    expect(anyDirty()).toBe(false);
  });
});
