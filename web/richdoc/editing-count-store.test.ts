import { describe, expect, it } from 'vitest';
import { resetUiStores } from '../core/app/ui-stores';
import { isAnyFieldEditing, useEditingCountStore } from './editing-count-store';

describe('editing count', () => {
  it('never goes below 0', () => {
    useEditingCountStore.setState({ count: 0 });
    useEditingCountStore.getState().add(-1);
    expect(useEditingCountStore.getState().count).toBe(0);
  });

  it('is reset with the page stores on sign-out', () => {
    useEditingCountStore.setState({ count: 2 });
    expect(isAnyFieldEditing()).toBe(true);
    resetUiStores();
    expect(useEditingCountStore.getState().count).toBe(0);
  });
});
