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
