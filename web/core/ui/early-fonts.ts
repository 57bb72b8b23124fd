// The interface's faces, asked for as the page's script starts, right after the shell's
// requests; the first render waits for them (see interface-fonts.ts).
import { loadInterfaceFonts } from './interface-fonts';

export const interfaceFontsReady = loadInterfaceFonts();
