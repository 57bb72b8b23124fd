// Every way of closing the application (window close, quit shortcut, the update screen's quit
// button) goes through one coordinator: ask before unsaved work is discarded, flush, then exit.
import type { Logger } from '../logger';

export type CloseReason =
  'window-close' | 'shortcut-ctrl-q' | 'shortcut-cmd-q' | 'update-required-quit';

export type CloseOutcome = 'ignored' | 'cancelled' | 'failed' | 'exited';

export interface ShutdownStep {
  name: string;
  run: () => Promise<void>;
}

export interface ShutdownCoordinatorOptions {
  isDirty: () => boolean;
  confirmDiscard: () => Promise<boolean>;
  steps: readonly ShutdownStep[];
  exit: () => Promise<void>;
  logger: Logger;
  stepTimeoutMs?: number;
  /** Told when a step or the exit failed, so the teacher learns why the window stayed open. */
  onStepFailed?: (step: string, failure: unknown) => void;
}

export interface ShutdownCoordinator {
  requestClose(reason: string): Promise<CloseOutcome>;
}

export const DEFAULT_STEP_TIMEOUT_MS = 3000;

/** The step's completion raced against a timer; a late outcome is ignored. */
export function withTimeout<T>(name: string, run: () => Promise<T>, ms: number): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`bước ${name} quá ${ms}ms`)), ms);
    let started: Promise<T>;
    try {
      started = run();
    } catch (e) {
      started = Promise.reject(e);
    }
    started.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (failure: unknown) => {
        clearTimeout(timer);
        reject(failure);
      },
    );
  });
}

function messageOf(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  if (typeof failure === 'string') return failure;
  return String(failure);
}

export function createShutdownCoordinator(
  options: ShutdownCoordinatorOptions,
): ShutdownCoordinator {
  const { isDirty, confirmDiscard, steps, exit, logger, onStepFailed } = options;
  const timeoutMs = options.stepTimeoutMs ?? DEFAULT_STEP_TIMEOUT_MS;
  let running = false;
  let exited = false;
  // Once every step has succeeded a later request only retries the exit: the steps never run twice.
  let stepsDone = false;

  const stepFailed = (step: string, failure: unknown) => {
    logger.error('shutdown-step-failed', {
      step,
      code: 'SHUTDOWN_FAILED',
      cause: messageOf(failure),
    });
  };

  async function handle(reason: string): Promise<CloseOutcome> {
    logger.info('shutdown-requested', { reason });
    if (isDirty() && !(await confirmDiscard())) {
      logger.info('shutdown-cancelled', { reason });
      return 'cancelled';
    }
    if (!stepsDone) {
      for (const step of steps) {
        try {
          await withTimeout(step.name, step.run, timeoutMs);
        } catch (failure) {
          stepFailed(step.name, failure);
          onStepFailed?.(step.name, failure);
          return 'failed';
        }
        logger.info('shutdown-step-ok', { step: step.name });
      }
      stepsDone = true;
    }
    logger.info('shutdown-complete', { reason });
    exited = true;
    try {
      await exit();
    } catch (failure) {
      // The window is still there: closing must stay possible, so a later request may try again.
      exited = false;
      stepFailed('exit', failure);
      onStepFailed?.('exit', failure);
      return 'failed';
    }
    return 'exited';
  }

  return {
    async requestClose(reason) {
      if (running || exited) {
        logger.info('shutdown-request-ignored', { reason });
        return 'ignored';
      }
      running = true;
      try {
        return await handle(reason);
      } finally {
        running = false;
      }
    },
  };
}
