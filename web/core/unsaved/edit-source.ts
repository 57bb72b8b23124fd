import { createContext } from 'react';
import type { DirtySourceKey } from './dirty-sources';

/** The unsaved-change source whose document the field editors below change (none outside pages). */
export const EditSourceContext = createContext<DirtySourceKey | null>(null);
