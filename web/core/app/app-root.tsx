// Placeholder until the application root is built: publishes the services and shows the
// program's name.
import { APP_NAME } from '../identity';
import { ServicesContext, type Services } from '../services';

export interface AppRootProps {
  services: Services;
  router?: 'hash' | 'memory';
  initialPath?: string;
}

export function AppRoot({ services }: AppRootProps) {
  return (
    <ServicesContext.Provider value={services}>
      <main className="placeholder">
        <h1>{APP_NAME}</h1>
      </main>
    </ServicesContext.Provider>
  );
}
