/*
 * Turns a language-neutral message, an identifier with arguments, into Russian or English text. A
 * constant table holds both templates of an identifier at the index equal to its value, and
 * compile-time checks hold the table to that, so a lookup is a plain array access. MessageText
 * starts Render, which first makes strings of the arguments, calling itself for those that are
 * messages themselves, and then has FillTemplate put them in place of the markers %1 to %9. No
 * state is kept between calls: the table is constant and the rest is local to a call.
 */
#include "session/MessageCatalogue.h"

#include <array>
#include <cstddef>

// Marks a Russian template for Qt's translation tools: the window's
// translation (context "Model") is made from this file. Expands to the text.
#define QT_TRANSLATE_NOOP(context, text) text

namespace quarnel {

namespace {

// One message in both languages. The two templates share one argument list, so a marker has to
// mean the same thing in both: in FieldOutOfRange %1 is the field, %2 the number and %3 and %4 the
// limits, in Russian as in English. The order of the markers within a sentence is free, since they
// are looked up by number. Nothing at compile time compares the markers of the two texts, so a
// change to one template calls for a look at the other and at the code that builds the arguments.
struct TEntry {
  // Read only by the compile-time order check. A lookup goes by position and does not compare this
  // field, which is why the order of the entries matters.
  TMessageId Id;
  // Wrapped in QT_TRANSLATE_NOOP where there is a text to translate, with the literal written
  // inside the macro, because Qt's extraction tool reads the source text and not the compiled
  // value. Verbatim and BadTimeStep stand without it: their two texts are identical.
  const char* Russian;
  // Long texts are split into adjacent literals, which the compiler joins with nothing between
  // them. The space at a split therefore has to stand inside one of the pieces, as in "of the
  // inflow " followed by "cell"; the same holds for the Russian column.
  const char* English;
};

// Every identifier once, in the order of TMessageId (checked below and by the
// catalogue's test). The English texts are those of the window's translation.
constexpr TEntry kCatalogue[] = {
    {TMessageId::Verbatim, "%1", "%1"},
    {TMessageId::BadPointCoordinates, QT_TRANSLATE_NOOP("Model", "Введите корректные координаты точки!"),
     "Enter valid point coordinates!"},
    {TMessageId::PointVelocity, QT_TRANSLATE_NOOP("Model", "Скорость: Vx = %1, Vy = %2, Vz = %3"),
     "Velocity: Vx = %1, Vy = %2, Vz = %3"},
    {TMessageId::BadFlowLineInput,
     QT_TRANSLATE_NOOP("Model", "Введите корректные параметры для построения линии тока!"),
     "Enter valid streamline parameters!"},
    {TMessageId::FlowLineBound,
     QT_TRANSLATE_NOOP("Model", "Построение линии тока остановлено: сделано наибольшее число шагов (100000)."),
     "Streamline tracing stopped: the largest number of steps (100000) was made."},
    {TMessageId::OutOfMemory,
     QT_TRANSLATE_NOOP("Model", "Недостаточно памяти для выполнения команды. Состояние модели не изменилось."),
     "Not enough memory to carry out the command. The model's state has not changed."},
    {TMessageId::ApplyCancelled,
     QT_TRANSLATE_NOOP("Model", "Применение параметров отменено. Состояние модели не изменилось."),
     "Applying the parameters was cancelled. The model's state has not changed."},
    {TMessageId::StepOutOfMemory,
     QT_TRANSLATE_NOOP("Model",
                       "Недостаточно памяти для следующего шага по времени: свободных рамок %1. Расчет остановлен."),
     "Not enough memory for the next time step: %1 free frames. The computation has stopped."},
    {TMessageId::BadTimeStep, "'%1' is not a valid floating point value", "'%1' is not a valid floating point value"},
    {TMessageId::StepLabel, QT_TRANSLATE_NOOP("Model", "Шаг: %1"), "Step: %1"},
    {TMessageId::TimeLabel, QT_TRANSLATE_NOOP("Model", "Время: %1"), "Time: %1"},
    {TMessageId::ReportHeading1,
     QT_TRANSLATE_NOOP("Model", "N  | Координаты                | Скорость в                |"),
     "N  | Coordinates of            | Velocity at               |"},
    {TMessageId::ReportHeading2,
     QT_TRANSLATE_NOOP("Model", "   | расчетной точки           | расчетной точке           |"),
     "   | the calc point            | the calc point            |"},
    {TMessageId::ReportFrameHeading, QT_TRANSLATE_NOOP("Model", "Номер рамки  | Интенсивность  |"),
     "Frame number | Strength       |"},
    {TMessageId::RingSpacingRuleKept,
     QT_TRANSLATE_NOOP("Model",
                       "Шаг колец %1 — %2 ячейки притока %3: правило «шаг колец не больше четверти ячейки притока» "
                       "выполнено (по измерениям ошибка расхода, среднего по ячейке, при нём меньше в 10–40 раз "
                       "внутри трубы и в 170–960 раз у сетки притока)"),
     "Ring spacing %1 is %2 of the inflow cell %3: the rule \"keep ring spacing at or below a quarter of the inflow "
     "cell\" is kept (measured, it makes the cell-mean flux's error 10 to 40 times smaller in the interior and 170 to "
     "960 times smaller next to the inflow grid)"},
    {TMessageId::RingSpacingRuleBroken,
     QT_TRANSLATE_NOOP("Model",
                       "Шаг колец %1 — %2 ячейки притока %3: правило «шаг колец не больше четверти ячейки притока» "
                       "не выполнено (по измерениям ошибка расхода, среднего по ячейке, при нём меньше в 10–40 раз "
                       "внутри трубы и в 170–960 раз у сетки притока)"),
     "Ring spacing %1 is %2 of the inflow cell %3: the rule \"keep ring spacing at or below a quarter of the inflow "
     "cell\" is not kept (measured, it makes the cell-mean flux's error 10 to 40 times smaller in the interior and "
     "170 to 960 times smaller next to the inflow grid)"},
    {TMessageId::BadTubeLength, QT_TRANSLATE_NOOP("Model", "Длина трубы должна быть положительным числом!"),
     "The tube length must be a positive number!"},
    {TMessageId::BadTubeHeight, QT_TRANSLATE_NOOP("Model", "Высота трубы должна быть положительным числом!"),
     "The tube height must be a positive number!"},
    {TMessageId::BadTubeWidth, QT_TRANSLATE_NOOP("Model", "Ширина трубы должна быть положительным числом!"),
     "The tube width must be a positive number!"},
    {TMessageId::BadRectCount,
     QT_TRANSLATE_NOOP("Model", "Кол-во прямоугольных рамок должно быть положительным четным числом!"),
     "The number of rectangular frames must be a positive even number!"},
    {TMessageId::BadHeightRibsCount,
     QT_TRANSLATE_NOOP("Model", "Кол-во рамок по высоте приточ. отверстия должно быть положительным числом!"),
     "The number of frames across the inlet height must be a positive number!"},
    {TMessageId::BadWidthRibsCount,
     QT_TRANSLATE_NOOP("Model", "Кол-во рамок по ширине приточ. отверстия должно быть положительным числом!"),
     "The number of frames across the inlet width must be a positive number!"},
    {TMessageId::RectCountTooLarge,
     QT_TRANSLATE_NOOP("Model", "Кол-во прямоугольных рамок слишком велико: система уравнений не поместится в памяти!"),
     "Too many rectangular frames: the system of equations will not fit in memory!"},
    {TMessageId::InflowFramesTooLarge,
     QT_TRANSLATE_NOOP("Model",
                       "Кол-во рамок приточ. отверстия слишком велико: система уравнений не поместится в памяти!"),
     "Too many inlet frames: the system of equations will not fit in memory!"},
    {TMessageId::WallCollocationTooLarge,
     QT_TRANSLATE_NOOP("Model",
                       "С коллокацией на всех стенках кол-во рамок слишком велико: система уравнений не "
                       "поместится в памяти!"),
     "With collocation on every wall there are too many frames: the system of equations will not fit in memory!"},
    {TMessageId::BadDiscrStep, QT_TRANSLATE_NOOP("Model", "Шаг дискретности должен быть положительным числом!"),
     "The discretization step must be a positive number!"},
    {TMessageId::BadWakeLength,
     QT_TRANSLATE_NOOP("Model", "Длина следа должна быть неотрицательным числом (пусто или 0 - без ограничения)!"),
     "The wake length must be a non-negative number (empty or 0 - no limit)!"},
    {TMessageId::CannotSaveStudy, QT_TRANSLATE_NOOP("Model", "Не удалось сохранить исследование «%1»: %2."),
     "Could not save the study “%1”: %2."},
    {TMessageId::CannotOpenStudy, QT_TRANSLATE_NOOP("Model", "Не удалось открыть исследование «%1»: %2."),
     "Could not open the study “%1”: %2."},
    {TMessageId::CannotWrite, QT_TRANSLATE_NOOP("Model", "Не удалось %1 «%2»: %3."), "Could not %1 “%2”: %3."},
    {TMessageId::WhatParaViewFile, QT_TRANSLATE_NOOP("Model", "записать файл для ParaView"), "write the ParaView file"},
    {TMessageId::WhatParaViewSeries, QT_TRANSLATE_NOOP("Model", "записать список шагов для ParaView"),
     "write the ParaView list of steps"},
    {TMessageId::WhatCsvTable, QT_TRANSLATE_NOOP("Model", "записать таблицу CSV"), "write the CSV table"},
    {TMessageId::NoSuchFile, QT_TRANSLATE_NOOP("Model", "нет такого файла или папки"), "no such file or folder"},
    {TMessageId::PermissionDenied, QT_TRANSLATE_NOOP("Model", "нет доступа"), "permission denied"},
    {TMessageId::NoSpace, QT_TRANSLATE_NOOP("Model", "на диске нет места"), "no space left on the disk"},
    {TMessageId::QuotaExceeded, QT_TRANSLATE_NOOP("Model", "превышена квота на диске"), "disk quota exceeded"},
    {TMessageId::FileTooBig, QT_TRANSLATE_NOOP("Model", "файл превышает допустимый размер"),
     "the file exceeds the allowed size"},
    {TMessageId::ReadOnlyDisk, QT_TRANSLATE_NOOP("Model", "диск доступен только для чтения"), "the disk is read-only"},
    {TMessageId::NotADirectory, QT_TRANSLATE_NOOP("Model", "часть пути не является папкой"),
     "a part of the path is not a folder"},
    {TMessageId::IsADirectory, QT_TRANSLATE_NOOP("Model", "это папка, а не файл"), "this is a folder, not a file"},
    {TMessageId::NameTooLong, QT_TRANSLATE_NOOP("Model", "слишком длинное имя"), "the name is too long"},
    {TMessageId::IoError, QT_TRANSLATE_NOOP("Model", "ошибка ввода-вывода"), "input/output error"},
    {TMessageId::NoFileName, QT_TRANSLATE_NOOP("Model", "не указано имя файла"), "no file name given"},
    {TMessageId::WriteError, QT_TRANSLATE_NOOP("Model", "ошибка записи"), "write error"},
    {TMessageId::CannotSetPermissions, QT_TRANSLATE_NOOP("Model", "не удалось установить права файла"),
     "could not set the file's permissions"},
    {TMessageId::DiskWriteError, QT_TRANSLATE_NOOP("Model", "ошибка записи на диск"), "error writing to the disk"},
    {TMessageId::CannotReplaceFile, QT_TRANSLATE_NOOP("Model", "не удалось заменить файл"),
     "could not replace the file"},
    {TMessageId::NotARegularFile, QT_TRANSLATE_NOOP("Model", "это не обычный файл"), "this is not a regular file"},
    {TMessageId::NotEnoughMemory, QT_TRANSLATE_NOOP("Model", "недостаточно памяти"), "not enough memory"},
    {TMessageId::FileDoesNotFitInMemory, QT_TRANSLATE_NOOP("Model", "файл не помещается в памяти"),
     "the file does not fit in memory"},
    {TMessageId::CannotCreateInFolder, QT_TRANSLATE_NOOP("Model", "не удалось создать файл в папке «%1»: %2"),
     "could not create a file in the folder “%1”: %2"},
    {TMessageId::CannotOpenFile, QT_TRANSLATE_NOOP("Model", "файл не открывается: %1"),
     "the file cannot be opened: %1"},
    {TMessageId::FileTooLarge, QT_TRANSLATE_NOOP("Model", "файл слишком велик (%1 байт): он не поместится в памяти"),
     "the file is too large (%1 bytes): it will not fit in memory"},
    {TMessageId::ReadError, QT_TRANSLATE_NOOP("Model", "ошибка чтения файла: %1"), "error reading the file: %1"},
    {TMessageId::FileEmpty, QT_TRANSLATE_NOOP("Model", "файл пуст"), "the file is empty"},
    {TMessageId::FileCutShort, QT_TRANSLATE_NOOP("Model", "файл обрывается на полуслове (%1): он записан не полностью"),
     "the file breaks off (%1): it was not written completely"},
    {TMessageId::NotJson, QT_TRANSLATE_NOOP("Model", "это не текст JSON: ошибка в тексте (%1)"),
     "this is not JSON text: an error in the text (%1)"},
    {TMessageId::NotJsonNumberRange,
     QT_TRANSLATE_NOOP("Model", "это не текст JSON: в тексте число вне пределов чисел с плавающей точкой"),
     "this is not JSON text: a number in the text is outside the floating-point range"},
    {TMessageId::LineColumn, QT_TRANSLATE_NOOP("Model", "строка %1, позиция %2"), "line %1, column %2"},
    {TMessageId::NotAStudyFile,
     QT_TRANSLATE_NOOP("Model", "это не файл исследования (нет поля «format» со значением \"%1\")"),
     "this is not a study file (no field “format” with the value \"%1\")"},
    {TMessageId::NewerFormat,
     QT_TRANSLATE_NOOP(
         "Model", "файл записан более новой версией программы (версия формата %1, эта программа читает версии до %2)"),
     "the file was written by a newer version of the program (format version %1; this program reads versions up to "
     "%2)"},
    {TMessageId::NoSuchVersion, QT_TRANSLATE_NOOP("Model", "поле «version»: версии формата %1 не бывает"),
     "field “version”: there is no format version %1"},
    {TMessageId::FieldTwice, QT_TRANSLATE_NOOP("Model", "поле «%1» встречается дважды"), "field “%1” occurs twice"},
    {TMessageId::FieldNotObject, QT_TRANSLATE_NOOP("Model", "поле «%1» должно быть объектом {...}"),
     "field “%1” must be an object {...}"},
    {TMessageId::FieldNotList, QT_TRANSLATE_NOOP("Model", "поле «%1» должно быть списком [...]"),
     "field “%1” must be a list [...]"},
    {TMessageId::FieldNotText, QT_TRANSLATE_NOOP("Model", "поле «%1» должно быть текстом в кавычках"),
     "field “%1” must be text in quotes"},
    {TMessageId::FieldNotInteger, QT_TRANSLATE_NOOP("Model", "поле «%1» должно быть целым числом"),
     "field “%1” must be an integer"},
    {TMessageId::FieldNotBoolean, QT_TRANSLATE_NOOP("Model", "поле «%1» должно быть true или false"),
     "field “%1” must be true or false"},
    {TMessageId::FieldNotQuotedNumber,
     QT_TRANSLATE_NOOP("Model", "поле «%1» должно быть числом в кавычках, как \"0.25\""),
     "field “%1” must be a number in quotes, like \"0.25\""},
    {TMessageId::FieldMissing, QT_TRANSLATE_NOOP("Model", "нет поля «%1»"), "field “%1” is missing"},
    {TMessageId::FieldUnexpected, QT_TRANSLATE_NOOP("Model", "лишнее поле «%1»"), "unexpected field “%1”"},
    {TMessageId::FieldOutOfRange, QT_TRANSLATE_NOOP("Model", "поле «%1»: число %2 вне пределов от %3 до %4"),
     "field “%1”: the number %2 is outside the range %3 to %4"},
    {TMessageId::FieldNotFinite,
     QT_TRANSLATE_NOOP("Model", "поле «%1»: значение «%2» недопустимо здесь, нужно конечное число"),
     "field “%1”: the value “%2” is not allowed here, a finite number is needed"},
    {TMessageId::FieldNotNumber, QT_TRANSLATE_NOOP("Model", "поле «%1»: «%2» не является числом"),
     "field “%1”: “%2” is not a number"},
    {TMessageId::PointCoordinateCount,
     QT_TRANSLATE_NOOP("Model", "поле «%1»: у точки %2 координат(ы), а должно быть 3"),
     "field “%1”: the point has %2 coordinate(s), but must have 3"},
    {TMessageId::FrameCornerCount,
     QT_TRANSLATE_NOOP("Model", "поле «%1»: %2 точек, а должно быть 5 (четыре угла и снова первый)"),
     "field “%1”: %2 points, but there must be 5 (four corners and the first again)"},
    {TMessageId::FrameNotClosed,
     QT_TRANSLATE_NOOP("Model", "рамка не замкнута: последняя точка поле «%1» не совпадает с первой"),
     "the frame is not closed: the last point, field “%1”, differs from the first"},
    {TMessageId::GammaCountForParameters,
     QT_TRANSLATE_NOOP("Model", "поле «gammas»: %1 интенсивностей, а связанных рамок при этих параметрах %2"),
     "field “gammas”: %1 strengths, but these parameters give %2 bound frames"},
    {TMessageId::GammaCount, QT_TRANSLATE_NOOP("Model", "поле «gammas»: %1 интенсивностей, а связанных рамок %2"),
     "field “gammas”: %1 strengths, but %2 bound frames"},
    {TMessageId::FlowLineEmpty, QT_TRANSLATE_NOOP("Model", "поле «%1»: у линии тока нет ни одной точки"),
     "field “%1”: the streamline has no points"},
    {TMessageId::ParametersRefused, QT_TRANSLATE_NOOP("Model", "параметры исследования не принимаются: %1"),
     "the study's parameters are not accepted: %1"},
    {TMessageId::GammaDamaged,
     QT_TRANSLATE_NOOP("Model",
                       "файл поврежден: интенсивность поле «%1» записана как «%2», а система рамок файла дает «%3»"),
     "the file is damaged: the strength in field “%1” is written as “%2”, but the file's system of frames gives “%3”"},
    {TMessageId::NotUtf8, QT_TRANSLATE_NOOP("Model", "текст «%1» не в кодировке UTF-8"), "the text “%1” is not UTF-8"},
    {TMessageId::FreeFrameNotFinite,
     QT_TRANSLATE_NOOP("Model",
                       "у свободной рамки шага %1 координаты угла не конечны; такое состояние нельзя продолжить"),
     "a free frame of step %1 has a corner with non-finite coordinates; such a state cannot be continued"},
    {TMessageId::FieldRefusal, QT_TRANSLATE_NOOP("Model", "поле «%1»: %2"), "field “%1”: %2"},
    {TMessageId::StepFailure, QT_TRANSLATE_NOOP("Model", "%1: %2"), "%1: %2"},
    {TMessageId::FastToleranceRange,
     QT_TRANSLATE_NOOP("Model", "поле «%1»: допуск быстрого режима должен быть от 1e-12 до 0.1"),
     "field “%1”: the fast mode's tolerance must be from 1e-12 to 0.1"},
    {TMessageId::GammaDamagedFast,
     QT_TRANSLATE_NOOP("Model",
                       "файл поврежден: интенсивность поле «%1» записана как «%2», а система рамок файла в "
                       "быстром режиме дает «%3»"),
     "the file is damaged: the strength in field “%1” is written as “%2”, but the file's system of frames in the "
     "fast mode gives “%3”"},
    {TMessageId::TooManyLinks, QT_TRANSLATE_NOOP("Model", "слишком много символических ссылок"),
     "too many symbolic links"},
    {TMessageId::CannotFollowLink, QT_TRANSLATE_NOOP("Model", "не удалось пройти по символической ссылке: %1"),
     "could not follow the symbolic link: %1"},
    {TMessageId::SaveNotRegular,
     QT_TRANSLATE_NOOP("Model",
                       "это не обычный файл (устройство, канал или сокет); сохранить можно только в обычный файл"),
     "this is not a regular file (a device, a pipe or a socket); only a regular file can be saved over"},
    {TMessageId::ReadOnlyFile, QT_TRANSLATE_NOOP("Model", "файл только для чтения: нет права на запись"),
     "the file is read-only: no permission to write it"},
    {TMessageId::OpenCancelled,
     QT_TRANSLATE_NOOP("Model", "Открытие исследования отменено. Состояние модели не изменилось."),
     "Opening the study was cancelled. The model's state has not changed."},
    {TMessageId::StepCountLimit,
     QT_TRANSLATE_NOOP("Model",
                       "Достигнуто наибольшее число шагов (2147483647): следующий шаг невозможен. Расчет "
                       "остановлен."),
     "The largest step count (2147483647) has been reached: no further step is possible. The computation has "
     "stopped."},
    {TMessageId::FastModeNote,
     QT_TRANSLATE_NOOP("Model",
                       "Быстрый режим (приближенный расчет): допуск %1, наибольшая измеренная погрешность "
                       "скорости %2"),
     "Fast mode (approximate): tolerance %1, largest measured velocity error %2"},
    {TMessageId::FastErrorNotMeasured, QT_TRANSLATE_NOOP("Model", "не измерена"), "not measured yet"},
    {TMessageId::FastErrorNaN, QT_TRANSLATE_NOOP("Model", "не число"), "not a number"},
    {TMessageId::FastErrorRecordRange,
     QT_TRANSLATE_NOOP("Model", "поле «%1»: погрешность «%2» недопустима, нужно -1 (не измерена) или число от 0 до %3"),
     "field “%1”: the error “%2” is not allowed, -1 (not measured) or a number from 0 to %3 is needed"},
    {TMessageId::FastErrorAboveLargest,
     QT_TRANSLATE_NOOP("Model", "поле «%1»: последняя погрешность «%2» больше наибольшей «%3»"),
     "field “%1”: the last error “%2” is larger than the largest “%3”"},
    {TMessageId::FastToleranceOutOfRange,
     QT_TRANSLATE_NOOP("Model", "допуск быстрого режима должен быть от 1e-12 до 0.1"),
     "the fast mode's tolerance must be from 1e-12 to 0.1"},
    {TMessageId::CountOutOfRange, QT_TRANSLATE_NOOP("Model", "число «%1» не целое от %2 до %3"),
     "the number “%1” is not a whole number from %2 to %3"},
    {TMessageId::NotTrueOrFalse, QT_TRANSLATE_NOOP("Model", "нужно true или false, а не «%1»"),
     "true or false is needed, not “%1”"},
    {TMessageId::BadCollocation, QT_TRANSLATE_NOOP("Model", "коллокация: нужно top или walls, а не «%1»"),
     "collocation: top or walls is needed, not “%1”"},
    {TMessageId::FastTitleMark, QT_TRANSLATE_NOOP("Model", " [быстрый режим]"), " [fast mode]"},
    {TMessageId::FreeFrameWentNonFinite,
     QT_TRANSLATE_NOOP("Model",
                       "рамка шага %1: угол не конечен (рамки прошли слишком близко), скорости дальше не "
                       "числа, сохранить нельзя"),
     "the frame of step %1: a corner is not finite (frames passed too close), velocities from here on are not "
     "numbers, cannot be saved"},
    {TMessageId::FastErrorAboveTolerance,
     QT_TRANSLATE_NOOP("Model",
                       "Быстрый режим: измеренная погрешность скорости %1 больше допуска %2; приближенным "
                       "результатам доверять нельзя."),
     "Fast mode: the measured velocity error %1 is above the tolerance %2; the approximate results are not to be "
     "trusted."},
    {TMessageId::FlowLineEndsAtStart,
     QT_TRANSLATE_NOOP("Model",
                       "Построение линии тока остановлено в начальной точке: внутри трубы линия не строится в "
                       "область x < 0, а первый шаг ведет туда."),
     "Streamline tracing stopped at the start point: inside the tube a line is not traced into x < 0, and the "
     "first step leads there."},
    {TMessageId::BadVortexCore,
     QT_TRANSLATE_NOOP("Model",
                       "ядро вихря «%1» не подходит: нужно none, rosenhead-moore, vatistas или lamb-oseen, после "
                       "запятой можно дать радиус в долях h, больше 0 и не больше 100 (rosenhead-moore,0.5)"),
     "the vortex core “%1” is not allowed: none, rosenhead-moore, vatistas or lamb-oseen is needed, optionally "
     "followed by a comma and the radius in units of h, above 0 and at most 100 (rosenhead-moore,0.5)"},
    {TMessageId::ModelVariantsNote, QT_TRANSLATE_NOOP("Model", "Варианты модели: %1"), "Model variants: %1"},
    {TMessageId::VariantsTitleMark, QT_TRANSLATE_NOOP("Model", " [варианты модели: %1]"), " [model variants: %1]"},
    {TMessageId::FastErrorSampled,
     QT_TRANSLATE_NOOP("Model", "последнее измерение погрешности быстрого режима: выборка %1 из %2 точек шага"),
     "the last fast-error measurement sampled %1 of the step's %2 points"},
    {TMessageId::FastErrorAllPoints,
     QT_TRANSLATE_NOOP("Model", "последнее измерение погрешности быстрого режима: все %1 точек шага"),
     "the last fast-error measurement took all %1 points of the step"},
    {TMessageId::FastErrorSampleSize,
     QT_TRANSLATE_NOOP("Model", "погрешность быстрого режима измеряется по выборке: до %1 точек шага"),
     "the fast error is sampled at up to %1 points of a step"},
    {TMessageId::FastTreeNotUsed,
     QT_TRANSLATE_NOOP("Model", "дерево не использовано: допуск не влияет на это состояние"),
     "tree not used: the tolerance has no effect on this state"},
    {TMessageId::CornerFlung,
     QT_TRANSLATE_NOOP("Model",
                       "на шаге %1 свободный угол движется со скоростью %2 U, больше %3 U: его отбрасывает "
                       "близкий проход; расчет продолжается"),
     "at step %1 a free corner moves at %2 U, faster than %3 U: a close pass is flinging it; the run goes on"},
    {TMessageId::FastErrorEveryPoint,
     QT_TRANSLATE_NOOP("Model", "погрешность быстрого режима измеряется во всех точках шага"),
     "the fast error is measured at every point of a step"},
    {TMessageId::BadSheddingRule,
     QT_TRANSLATE_NOOP("Model",
                       "правило сброса «%1» не подходит: нужно whole (вся интенсивность выходного кольца), "
                       "convect (снос пелены за кромку) или kutta (½·U_e² за секунду)"),
     "the shedding rule “%1” is not allowed: whole (all of the outlet ring's intensity), convect (the sheet "
     "carried past the rim) or kutta (½·U_e² a second) is needed"},
};

// The count and the order check below need each other. With the last entry left out, the order
// check would still pass over the entries that are there, and a lookup of the last identifier
// would read past the end of the table. With the count alone, two swapped entries would go
// unnoticed and each identifier would give the other's text.
static_assert(std::size(kCatalogue) == kMessageIdCount, "one catalogue entry for every message identifier");

// Compares each entry's identifier with its index. Were entries 1 and 2 swapped, the loop would
// meet the value 2 at i = 1 and return false. A duplicated identifier is caught as well, since one
// value cannot equal two indices. Being constexpr, it runs in the static_assert below and costs
// nothing at run time.
constexpr bool InIdOrder() {
  for (std::size_t i = 0; i < std::size(kCatalogue); ++i)
    if (static_cast<std::size_t>(kCatalogue[i].Id) != i) return false;
  return true;
}
// An identifier added in the middle of TMessageId needs its entry at the same place in the table,
// not at the end: otherwise the entries from that place on no longer match their indices and the
// build stops here.
static_assert(InIdOrder(), "catalogue entries in the order of TMessageId");

// Declares the function defined further down. Both unnamed namespaces belong to the same enclosing
// namespace in one translation unit, so they are the same namespace and the two Renders are one
// function, visible in this unit only. It appends to out and leaves what is already there.
void Render(const TMessage& message, TMessageLanguage language, std::string& out);

}  // namespace

// Gives the raw template with its markers still in it. The pointer is to a string literal, so it
// stays valid for the whole run and is not the caller's to free.
const char* MessageTemplate(TMessageId id, TMessageLanguage language) {
  // The identifier's value is the index, without a search or a range check: id has to be one of
  // the enumerators the catalogue covers, not a number cast to TMessageId from elsewhere.
  const TEntry& entry = kCatalogue[static_cast<std::size_t>(id)];
  // Russian is the fallback: a language value other than English gives the Russian text.
  return language == TMessageLanguage::English ? entry.English : entry.Russian;
}

// Copies the pattern from left to right in one pass and replaces the markers %1 to %9 by args[0]
// to args[8]. A marker may occur more than once or out of order, and an argument without a marker
// is dropped silently. With the pattern "Step: %1" and the argument "7" the result is "Step: 7". A
// template can take nine arguments at most, since a marker has a single digit.
std::string FillTemplate(const std::string& pattern, const std::vector<std::string>& args) {
  std::string out;
  // Only a first guess at the length: arguments longer than their two-character markers make the
  // string grow beyond it.
  out.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    // The length is tested before the next character is read, so a '%' at the very end is copied
    // as it is, and so is a '%' before a letter, a space or a 0. Only one digit is taken: "%12" is
    // the first argument followed by the character 2. Going byte by byte is sound for Cyrillic in
    // UTF-8, where the bytes of a multi-byte character are all above the ASCII range and cannot be
    // mistaken for '%' or a digit.
    if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
      // Markers count from 1 and arguments from 0: "%1" gives 0 and "%9" gives 8. The test above
      // has already ruled out characters below '1', so the difference is not negative and the
      // conversion to an unsigned type cannot wrap.
      const std::size_t k = static_cast<std::size_t>(pattern[i + 1] - '1');
      // A marker without an argument stays visible in the text. With one argument, "%2" fails this
      // test, its '%' is copied below and the next turn of the loop copies the 2 as an ordinary
      // character.
      if (k < args.size()) {
        // The argument goes to the output and is not scanned again, so a '%' inside it is plain
        // text. A file named "a%2.txt" given as the first argument keeps its name and does not
        // draw in the second one, which replacing the markers one after another over the whole
        // string could do.
        out += args[k];
        // Steps from the '%' to its digit; the loop's own increment then steps past the digit.
        // Without this the digit would be copied after the argument, and "Step: %1" with "7" would
        // read "Step: 71".
        ++i;
        continue;
      }
    }
    // Reached by ordinary characters and by a '%' that was not replaced; the continue above keeps
    // a filled marker from getting here.
    out += c;
  }
  return out;
}

namespace {

// Works from the inside out: the arguments are finished texts before the message's own template is
// filled. If CannotSaveStudy carries the path "a" and a nested NoSpace, the nested message first
// becomes "no space left on the disk", and the whole then reads "Could not save the study “a”: no
// space left on the disk." The recursion goes as deep as the messages are nested and ends at those
// whose arguments are all plain data.
void Render(const TMessage& message, TMessageLanguage language, std::string& out) {
  std::vector<std::string> args;
  args.reserve(message.Args.size());
  // Each turn adds exactly one string, whichever branch it takes. That keeps position k of args in
  // step with argument k of the message, and so with marker k + 1 of the template; an argument
  // skipped here would shift all those after it by one.
  for (const TMessageArg& arg : message.Args) {
    // Nested decides which kind of argument this is; when it is set, Data is not looked at. Data
    // enters the text unchanged in both languages, so it suits numbers, paths and field names,
    // while words that need translating have to come as a nested message.
    if (!arg.Nested) {
      args.push_back(arg.Data);
      continue;
    }
    // A string of its own for each nested message, because Render appends to what it is given.
    // Rendering straight into out would put the nested text ahead of the sentence that is to
    // contain it.
    std::string nested;
    // The language is passed down unchanged, so a sentence and the reason inside it come out in
    // the same one.
    Render(*arg.Nested, language, nested);
    args.push_back(std::move(nested));
  }
  // out is touched only here, once the arguments are complete. The nested texts count as plain
  // arguments at this point: a marker left unfilled inside one of them stays as written and does
  // not take an argument of the outer message.
  out += FillTemplate(MessageTemplate(message.Id, language), args);
}

}  // namespace

// The language is chosen here, when the text is made, and not when the message is created. The
// message is only read, so one and the same message can be given in Russian and in English. A
// Verbatim message with one plain argument gives back that argument unchanged in either language,
// since its template is just "%1".
std::string MessageText(const TMessage& message, TMessageLanguage language) {
  // Starts empty, as Render adds to the string and does not clear it.
  std::string out;
  Render(message, language, out);
  return out;
}

}  // namespace quarnel
