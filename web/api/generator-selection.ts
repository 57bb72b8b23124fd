// Chooses, once per run, between the service-backed generators and the offline demo ones.
import { SERVICE_DEV_ORIGIN } from '../core/identity';
import type { Ids } from '../core/ids';
import type { HttpTransport, TokenProvider, UpdateRequired } from './client';
import { createDemoExamGenerator } from './demo-exam-generator';
import { createDemoLessonPlanGenerator } from './demo-lesson-plan-generator';
import type { ExamQuestionGenerator, LessonPlanGenerator } from './generators';
import { createHttpExamQuestionGenerator } from './http-exam-question-generator';
import { createHttpLessonPlanGenerator } from './http-lesson-plan-generator';
import { createGenerationClient } from './service-clients';

export type ServiceMode = 'http' | 'mock';

export interface GeneratorSettings {
  GENERATOR?: string;
  API_BASE_URL?: string;
  PROD: boolean;
}

export interface GeneratorDeps {
  fetch: HttpTransport;
  ids: Ids;
  appVersion: string;
  auth: TokenProvider;
  onUpdateRequired?: UpdateRequired;
}

export interface GeneratorSelection {
  mode: ServiceMode;
  /** null in "mock" mode. */
  baseUrl: string | null;
  lessonPlan: LessonPlanGenerator;
  exam: ExamQuestionGenerator;
}

/** Exactly "http" or "mock"; anything else follows the build kind. */
export function generatorMode(
  settings: Pick<GeneratorSettings, 'GENERATOR' | 'PROD'>,
): ServiceMode {
  if (settings.GENERATOR === 'http' || settings.GENERATOR === 'mock') return settings.GENERATOR;
  return settings.PROD ? 'http' : 'mock';
}

/**
 * The service's base address. A production build accepts only an https:// address, so a
 * release can never send passwords or tokens in clear text or to the loopback development
 * address.
 */
export function apiBaseUrl(settings: Pick<GeneratorSettings, 'API_BASE_URL' | 'PROD'>): string {
  const url = settings.API_BASE_URL?.trim() ?? '';
  if (settings.PROD) {
    if (!/^https:\/\/[^\s/]+/.test(url)) {
      throw new Error(`địa chỉ dịch vụ của bản phát hành phải là https://, nhận được "${url}"`);
    }
    return url;
  }
  return url === '' ? SERVICE_DEV_ORIGIN : url;
}

export function selectGenerators(
  settings: GeneratorSettings,
  deps: GeneratorDeps,
): GeneratorSelection {
  if (generatorMode(settings) === 'mock') {
    return {
      mode: 'mock',
      baseUrl: null,
      lessonPlan: createDemoLessonPlanGenerator(),
      exam: createDemoExamGenerator(),
    };
  }
  const baseUrl = apiBaseUrl(settings);
  const client = createGenerationClient({ ...deps, baseUrl });
  return {
    mode: 'http',
    baseUrl,
    lessonPlan: createHttpLessonPlanGenerator(client),
    exam: createHttpExamQuestionGenerator(client),
  };
}
