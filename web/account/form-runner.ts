// One operation at a time per form: a second submit while the first runs does nothing.
import { useCallback, useEffect, useRef, useState } from 'react';
import { AppError, messageFor } from '../core/errors';
import { failureText } from '../core/logger';

/** The teacher's sentence for any failure; one that is not an AppError counts as no network. */
export function failureMessage(failure: unknown): string {
  const error =
    failure instanceof AppError
      ? failure
      : new AppError('NETWORK_ERROR', failureText(failure), [], { cause: failure });
  return messageFor(error);
}

export interface FormRunner {
  busy: boolean;
  failure: string | null;
  /** Runs the operation unless one runs; false when it did not start. */
  run(operation: () => Promise<unknown>): Promise<boolean>;
}

export function useFormRunner(): FormRunner {
  const running = useRef(false);
  const live = useRef(true);
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);

  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  const run = useCallback(async (operation: () => Promise<unknown>) => {
    if (running.current) return false;
    running.current = true;
    setBusy(true);
    setFailure(null);
    try {
      await operation();
    } catch (e) {
      if (live.current) setFailure(failureMessage(e));
    } finally {
      running.current = false;
      if (live.current) setBusy(false);
    }
    return true;
  }, []);

  return { busy, failure, run };
}
