// The identifiers of every message the layers without Qt report. The texts
// are the catalogue's (session/MessageCatalogue.cpp); a new message is one
// identifier here, one catalogue entry and one entry of the window's
// translation.
#pragma once

#include <cstdint>

namespace quarnel {

enum class TMessageId : std::uint16_t {
  /// %1 shown as it is, in every language.
  Verbatim,
  // Commands of the main window.
  BadPointCoordinates,
  PointVelocity,  ///< Vx, Vy, Vz written out
  BadFlowLineInput,
  FlowLineBound,
  OutOfMemory,
  ApplyCancelled,
  StepOutOfMemory,  ///< the number of free frames
  BadTimeStep,      ///< the time-step text
  // The step and time labels.
  StepLabel,
  TimeLabel,
  // The inflow report's headings.
  ReportHeading1,
  ReportHeading2,
  ReportFrameHeading,
  // The advisor's ring-spacing rule: the ring spacing, its share of the
  // inflow cell, the inflow cell.
  RingSpacingRuleKept,
  RingSpacingRuleBroken,
  // Refusals of the parameters.
  BadTubeLength,
  BadTubeHeight,
  BadTubeWidth,
  BadRectCount,
  BadHeightRibsCount,
  BadWidthRibsCount,
  RectCountTooLarge,
  InflowFramesTooLarge,
  WallCollocationTooLarge,
  BadDiscrStep,
  BadWakeLength,
  // Files: what failed, and why.
  CannotSaveStudy,  ///< file name, reason
  CannotOpenStudy,  ///< file name, reason
  CannotWrite,      ///< what (a message), file name, reason
  WhatParaViewFile,
  WhatParaViewSeries,
  WhatCsvTable,
  NoSuchFile,
  PermissionDenied,
  NoSpace,
  QuotaExceeded,
  FileTooBig,
  ReadOnlyDisk,
  NotADirectory,
  IsADirectory,
  NameTooLong,
  IoError,
  NoFileName,
  WriteError,
  CannotSetPermissions,
  DiskWriteError,
  CannotReplaceFile,
  NotARegularFile,
  NotEnoughMemory,
  FileDoesNotFitInMemory,
  CannotCreateInFolder,  ///< folder, reason
  CannotOpenFile,        ///< reason
  FileTooLarge,          ///< size in bytes
  ReadError,             ///< reason
  // What is wrong inside a study file.
  FileEmpty,
  FileCutShort,  ///< where
  NotJson,       ///< where
  NotJsonNumberRange,
  LineColumn,     ///< line, column
  NotAStudyFile,  ///< the format name
  NewerFormat,    ///< version, newest read
  NoSuchVersion,  ///< version
  FieldTwice,
  FieldNotObject,
  FieldNotList,
  FieldNotText,
  FieldNotInteger,
  FieldNotBoolean,
  FieldNotQuotedNumber,
  FieldMissing,
  FieldUnexpected,
  FieldOutOfRange,          ///< field, number, low, high
  FieldNotFinite,           ///< field, text
  FieldNotNumber,           ///< field, text
  PointCoordinateCount,     ///< field, count
  FrameCornerCount,         ///< field, count
  FrameNotClosed,           ///< field
  GammaCountForParameters,  ///< count, bound frames
  GammaCount,               ///< count, bound frames
  FlowLineEmpty,            ///< field
  ParametersRefused,        ///< the refusal
  GammaDamaged,             ///< field, written, computed
  NotUtf8,                  ///< the text
  FreeFrameNotFinite,       ///< step
  FieldRefusal,             ///< field, the refusal
  StepFailure,              ///< the failed step, the system's reason
  FastToleranceRange,       ///< field
  GammaDamagedFast,         ///< field, written, computed
  TooManyLinks,
  CannotFollowLink,  ///< reason
  SaveNotRegular,
  ReadOnlyFile,
  OpenCancelled,
  StepCountLimit,
  FastModeNote,  ///< tolerance, the error (a message or a number)
  FastErrorNotMeasured,
  FastErrorNaN,
  FastErrorRecordRange,   ///< field, written, largest allowed
  FastErrorAboveLargest,  ///< field, written, the largest error written
  FastToleranceOutOfRange,
  CountOutOfRange,  ///< text, low, high
  NotTrueOrFalse,   ///< text
  BadCollocation,   ///< text
  FastTitleMark,
  FreeFrameWentNonFinite,   ///< shed step
  FastErrorAboveTolerance,  ///< the error (a message or a number), the tolerance
  FlowLineEndsAtStart,
  BadVortexCore,        ///< text
  ModelVariantsNote,    ///< the variants' labels
  VariantsTitleMark,    ///< the variants' labels
  FastErrorSampled,     ///< points evaluated exactly, points of the step
  FastErrorAllPoints,   ///< points of the step
  FastErrorSampleSize,  ///< the sample size of a measurement
  FastTreeNotUsed,
  CornerFlung,  ///< step, the corner's speed over U, the limit over U
  FastErrorEveryPoint,
  BadSheddingRule,  ///< text
};

}  // namespace quarnel
