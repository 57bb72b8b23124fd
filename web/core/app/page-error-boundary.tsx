// Around the routed page: a page that fails to render shows a short message in its place,
// while the shell, the open dialogs and the quit guard stay as they were.
import { Component, Fragment, type ErrorInfo, type ReactNode } from 'react';
import type { Logger } from '../logger';
import { Button } from '../ui';

export const PAGE_FAILED_TEXT = 'Trang này gặp lỗi và không hiển thị được.';

export interface PageErrorBoundaryProps {
  /** The page's path: going elsewhere leaves a failed page behind. */
  resetKey: string;
  logger: Logger;
  children: ReactNode;
}

interface State {
  failed: boolean;
  resetKey: string;
  /** Changes on "Tải lại", so the page is built anew rather than the window reloaded. */
  generation: number;
}

export class PageErrorBoundary extends Component<PageErrorBoundaryProps, State> {
  state: State = { failed: false, resetKey: this.props.resetKey, generation: 0 };

  static getDerivedStateFromError(): Partial<State> {
    return { failed: true };
  }

  static getDerivedStateFromProps(
    props: PageErrorBoundaryProps,
    state: State,
  ): Partial<State> | null {
    return props.resetKey === state.resetKey ? null : { resetKey: props.resetKey, failed: false };
  }

  componentDidCatch(error: unknown, _info: ErrorInfo): void {
    this.props.logger.error('page-render-failed', { cause: error });
  }

  // A reload of the window would drop the unsaved work that the stores still hold.
  private reload = () => this.setState((s) => ({ failed: false, generation: s.generation + 1 }));

  render() {
    if (this.state.failed) {
      return (
        <div className="kx-page-failure" role="alert">
          <p>{PAGE_FAILED_TEXT}</p>
          <Button variant="secondary" size="sm" onClick={this.reload}>
            Tải lại
          </Button>
        </div>
      );
    }
    return <Fragment key={this.state.generation}>{this.props.children}</Fragment>;
  }
}
