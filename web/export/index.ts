// What the authoring pages use of the Word export. The document builder itself
// (docx-builder, rich-doc-to-docx, latex-to-word-math) is loaded on demand by each page's
// build action, so the writer and the math conversion stay out of the page until an export.
export type { FileExport, FileExportOutcome } from './file-export';
export { useDocxExport } from './use-docx-export';
export type { BuildAction, DocxExportRunner, ExportResult } from './use-docx-export';
export { ExportResultBanner } from './export-result-banner';
export type { ExportResultBannerProps } from './export-result-banner';
export type { DocxBuildResult } from './docx-builder';
