import { memo, useId } from 'react';
import { Button, FieldError, Input, Label } from '../core/ui';
import {
  LEVEL_LABELS,
  LEVELS,
  PART_KIND_LABELS,
  PART_LABELS,
  PARTS,
  type ExamPart,
} from './levels';
import {
  formatDecimal,
  STRUCTURE_PRESETS,
  type ExamStructure,
  type RatioInput,
  type StructureInput,
  type StructureValidation,
} from './structure';
import type { CognitiveLevel } from './levels';

export interface StructureSectionProps {
  structureInput: StructureInput;
  ratioInput: RatioInput;
  structure: ExamStructure;
  validation: StructureValidation;
  locked: boolean;
  onStructureField: (part: ExamPart, field: 'questions' | 'points', text: string) => void;
  onRatio: (level: CognitiveLevel, text: string) => void;
  onPreset: (structure: ExamStructure) => void;
}

/** "Cấu trúc đề" with its presets, and "Tỉ lệ mức độ (theo điểm)". */
export const StructureSection = memo(function StructureSection(props: StructureSectionProps) {
  const { structureInput, ratioInput, structure, validation, locked } = props;
  const id = useId();
  const errors = validation.errors;
  const ratioError = errors.ratio;
  return (
    <section className="kx-exam-structure" aria-label="Cấu trúc và tỉ lệ">
      <fieldset className="kx-exam-group" disabled={locked}>
        <legend className="kx-exam-section__title">Cấu trúc đề</legend>
        <div className="kx-exam-parts">
          {PARTS.map((p) => (
            <PartBox
              key={p}
              part={p}
              input={structureInput[p]}
              structure={structure}
              questionsError={errors[`${p}.questions`]}
              pointsError={errors[`${p}.points`]}
              onChange={props.onStructureField}
            />
          ))}
        </div>
        <FieldError id={`${id}-total`}>{errors.total}</FieldError>
        {!locked && (
          <div className="kx-exam-presets">
            {STRUCTURE_PRESETS.map((preset) => (
              <Button
                key={preset.label}
                variant="secondary"
                size="sm"
                onClick={() => props.onPreset(preset.structure)}
              >
                {preset.label}
              </Button>
            ))}
          </div>
        )}
      </fieldset>
      <fieldset className="kx-exam-group" disabled={locked}>
        <legend className="kx-exam-section__title">Tỉ lệ mức độ (theo điểm)</legend>
        <div className="kx-exam-ratio">
          {LEVELS.map((l) => (
            <div key={l}>
              <Label htmlFor={`${id}-ratio-${l}`}>Tỉ lệ {LEVEL_LABELS[l]} (%)</Label>
              <Input
                id={`${id}-ratio-${l}`}
                inputMode="numeric"
                value={ratioInput[l]}
                aria-invalid={ratioError ? true : undefined}
                aria-describedby={ratioError ? `${id}-ratio-error` : undefined}
                onChange={(e) => props.onRatio(l, e.target.value)}
              />
            </div>
          ))}
        </div>
        <FieldError id={`${id}-ratio-error`}>{ratioError}</FieldError>
      </fieldset>
    </section>
  );
});

function PartBox(props: {
  part: ExamPart;
  input: { questions: string; points: string };
  structure: ExamStructure;
  questionsError: string | undefined;
  pointsError: string | undefined;
  onChange: (part: ExamPart, field: 'questions' | 'points', text: string) => void;
}) {
  const { part, input, structure, questionsError, pointsError, onChange } = props;
  const id = useId();
  const { questions, points } = structure[part];
  let perQuestion = '\u00a0';
  if (!questionsError && !pointsError && questions > 0) {
    perQuestion = `${formatDecimal(points / questions, 2)} đ/câu`;
    if (part === 'p2') perQuestion += ` · = ${4 * questions} ý`;
  }
  return (
    <div className="kx-exam-part">
      <h3 className="kx-exam-part__title">
        {PART_LABELS[part]} · {PART_KIND_LABELS[part]}
      </h3>
      <div className="kx-exam-part__fields">
        <div>
          <Label htmlFor={`${id}-q`}>Số câu {PART_LABELS[part]}</Label>
          <Input
            id={`${id}-q`}
            inputMode="numeric"
            value={input.questions}
            aria-invalid={questionsError ? true : undefined}
            aria-describedby={questionsError ? `${id}-q-error` : undefined}
            onChange={(e) => onChange(part, 'questions', e.target.value)}
          />
          <FieldError id={`${id}-q-error`}>{questionsError}</FieldError>
        </div>
        <div>
          <Label htmlFor={`${id}-p`}>Điểm {PART_LABELS[part]}</Label>
          <Input
            id={`${id}-p`}
            inputMode="decimal"
            value={input.points}
            aria-invalid={pointsError ? true : undefined}
            aria-describedby={pointsError ? `${id}-p-error` : undefined}
            onChange={(e) => onChange(part, 'points', e.target.value)}
          />
          <FieldError id={`${id}-p-error`}>{pointsError}</FieldError>
        </div>
      </div>
      <p className="kx-exam-part__per">{perQuestion}</p>
    </div>
  );
}
