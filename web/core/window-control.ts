// The page's handle on its one window; the quit guard intercepts closing through it.

export interface CloseRequestEvent {
  /** Keeps the window open. */
  preventDefault(): void;
}

export type CloseRequestHandler = (event: CloseRequestEvent) => void | Promise<void>;

export interface WindowControl {
  /** The returned unsubscribe may be called at once, before the registration has completed. */
  onCloseRequested(handler: CloseRequestHandler): () => void;
  /** Destroys the window without a further close request. */
  destroy(): Promise<void>;
}

/** A browser page has no close request to intercept. */
export const browserWindowControl: WindowControl = {
  onCloseRequested: () => () => {},
  destroy: async () => {
    window.close();
  },
};
