export * from './vocabularies';
export * from './catalogue';
