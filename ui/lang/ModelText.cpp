/*
 * Turns finished Russian messages into English ones by recognising their wording. The table of
 * texts is sorted once into fixed texts, found by hash, and patterns with variable parts, tried in
 * table order. English looks for a fixed text first, then for a pattern, and calls itself on each
 * captured part, because a part may be a message too. Fill then puts the parts into the translated
 * template. A message worded differently from its table entry isn't recognised and stays Russian,
 * so both have to be changed together.
 */
#include "ModelText.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QRegularExpression>

#include "Language.h"

namespace {

// Every Russian text the model and study layers produce. "%1".."%9" stand for
// the variable parts; a text without them is fixed. The order matters for
// patterns: the first that matches the whole text wins, so the general ones
// come last.
const char* const kModelTexts[] = {
    // Commands of the main window.
    QT_TRANSLATE_NOOP("Model", "Введите корректные координаты точки!"),
    QT_TRANSLATE_NOOP("Model", "Скорость: Vx = %1, Vy = %2, Vz = %3"),
    QT_TRANSLATE_NOOP("Model", "Введите корректные параметры для построения линии тока!"),
    QT_TRANSLATE_NOOP("Model", "Построение линии тока остановлено: сделано наибольшее число шагов (100000)."),
    QT_TRANSLATE_NOOP("Model", "Недостаточно памяти для выполнения команды. Состояние модели не изменилось."),
    QT_TRANSLATE_NOOP("Model", "Применение параметров отменено. Состояние модели не изменилось."),
    QT_TRANSLATE_NOOP("Model", "Недостаточно памяти для следующего шага по времени: свободных рамок %1. Расчет остановлен."),
    // The fast mode's marks (title, report).
    QT_TRANSLATE_NOOP("Model", " [быстрый режим]"),
    QT_TRANSLATE_NOOP("Model", "Быстрый режим (приближенный расчет): допуск %1, наибольшая измеренная погрешность скорости %2"),
    QT_TRANSLATE_NOOP("Model", "не измерена"),
    QT_TRANSLATE_NOOP("Model", "не число"),
    QT_TRANSLATE_NOOP("Model", "Достигнуто наибольшее число шагов (2147483647): следующий шаг невозможен. Расчет остановлен."),
    QT_TRANSLATE_NOOP("Model", "Открытие исследования отменено. Состояние модели не изменилось."),
    // The step and time labels.
    QT_TRANSLATE_NOOP("Model", "Шаг: %1"),
    QT_TRANSLATE_NOOP("Model", "Время: %1"),
    // The inflow report's headings (the translations keep the column widths).
    QT_TRANSLATE_NOOP("Model", "N  | Координаты                | Скорость в                |"),
    QT_TRANSLATE_NOOP("Model", "   | расчетной точки           | расчетной точке           |"),
    QT_TRANSLATE_NOOP("Model", "Номер рамки  | Интенсивность  |"),
    // Refusals of the parameters.
    QT_TRANSLATE_NOOP("Model", "Длина трубы должна быть положительным числом!"),
    QT_TRANSLATE_NOOP("Model", "Высота трубы должна быть положительным числом!"),
    QT_TRANSLATE_NOOP("Model", "Ширина трубы должна быть положительным числом!"),
    QT_TRANSLATE_NOOP("Model", "Кол-во прямоугольных рамок должно быть положительным четным числом!"),
    QT_TRANSLATE_NOOP("Model", "Кол-во рамок по высоте приточ. отверстия должно быть положительным числом!"),
    QT_TRANSLATE_NOOP("Model", "Кол-во рамок по ширине приточ. отверстия должно быть положительным числом!"),
    QT_TRANSLATE_NOOP("Model",
                      "Кол-во прямоугольных рамок слишком велико: система уравнений не поместится в памяти!"),
    QT_TRANSLATE_NOOP("Model",
                      "Кол-во рамок приточ. отверстия слишком велико: система уравнений не поместится в памяти!"),
    QT_TRANSLATE_NOOP("Model", "Шаг дискретности должен быть положительным числом!"),
    QT_TRANSLATE_NOOP("Model", "Длина следа должна быть неотрицательным числом (пусто или 0 - без ограничения)!"),
    // Files: what failed, and why.
    QT_TRANSLATE_NOOP("Model", "Не удалось сохранить исследование «%1»: %2."),
    QT_TRANSLATE_NOOP("Model", "Не удалось открыть исследование «%1»: %2."),
    QT_TRANSLATE_NOOP("Model", "Не удалось %1 «%2»: %3."),
    QT_TRANSLATE_NOOP("Model", "записать файл для ParaView"),
    QT_TRANSLATE_NOOP("Model", "записать список шагов для ParaView"),
    QT_TRANSLATE_NOOP("Model", "записать таблицу CSV"),
    QT_TRANSLATE_NOOP("Model", "нет такого файла или папки"),
    QT_TRANSLATE_NOOP("Model", "нет доступа"),
    QT_TRANSLATE_NOOP("Model", "на диске нет места"),
    QT_TRANSLATE_NOOP("Model", "превышена квота на диске"),
    QT_TRANSLATE_NOOP("Model", "файл превышает допустимый размер"),
    QT_TRANSLATE_NOOP("Model", "диск доступен только для чтения"),
    QT_TRANSLATE_NOOP("Model", "часть пути не является папкой"),
    QT_TRANSLATE_NOOP("Model", "это папка, а не файл"),
    QT_TRANSLATE_NOOP("Model", "слишком длинное имя"),
    QT_TRANSLATE_NOOP("Model", "ошибка ввода-вывода"),
    QT_TRANSLATE_NOOP("Model", "не указано имя файла"),
    QT_TRANSLATE_NOOP("Model", "ошибка записи"),
    QT_TRANSLATE_NOOP("Model", "не удалось установить права файла"),
    QT_TRANSLATE_NOOP("Model", "ошибка записи на диск"),
    QT_TRANSLATE_NOOP("Model", "не удалось заменить файл"),
    QT_TRANSLATE_NOOP("Model", "это не обычный файл (устройство, канал или сокет); сохранить можно только в обычный файл"),
    QT_TRANSLATE_NOOP("Model", "это не обычный файл"),
    QT_TRANSLATE_NOOP("Model", "файл только для чтения: нет права на запись"),
    QT_TRANSLATE_NOOP("Model", "не удалось пройти по символической ссылке: %1"),
    QT_TRANSLATE_NOOP("Model", "слишком много символических ссылок"),
    QT_TRANSLATE_NOOP("Model", "недостаточно памяти"),
    QT_TRANSLATE_NOOP("Model", "файл не помещается в памяти"),
    QT_TRANSLATE_NOOP("Model", "не удалось создать файл в папке «%1»: %2"),
    QT_TRANSLATE_NOOP("Model", "файл не открывается: %1"),
    QT_TRANSLATE_NOOP("Model", "файл слишком велик (%1 байт): он не поместится в памяти"),
    QT_TRANSLATE_NOOP("Model", "ошибка чтения файла: %1"),
    // What is wrong inside a study file.
    QT_TRANSLATE_NOOP("Model", "файл пуст"),
    QT_TRANSLATE_NOOP("Model", "файл обрывается на полуслове (%1): он записан не полностью"),
    QT_TRANSLATE_NOOP("Model", "это не текст JSON: ошибка в тексте (%1)"),
    QT_TRANSLATE_NOOP("Model", "это не текст JSON: в тексте число вне пределов чисел с плавающей точкой"),
    QT_TRANSLATE_NOOP("Model", "строка %1, позиция %2"),
    QT_TRANSLATE_NOOP("Model", "это не файл исследования (нет поля «format» со значением \"%1\")"),
    QT_TRANSLATE_NOOP("Model",
                      "файл записан более новой версией программы (версия формата %1, эта программа читает "
                      "версии до %2)"),
    QT_TRANSLATE_NOOP("Model", "поле «version»: версии формата %1 не бывает"),
    QT_TRANSLATE_NOOP("Model", "поле «%1» встречается дважды"),
    QT_TRANSLATE_NOOP("Model", "поле «%1» должно быть объектом {...}"),
    QT_TRANSLATE_NOOP("Model", "поле «%1» должно быть списком [...]"),
    QT_TRANSLATE_NOOP("Model", "поле «%1» должно быть текстом в кавычках"),
    QT_TRANSLATE_NOOP("Model", "поле «%1» должно быть целым числом"),
    QT_TRANSLATE_NOOP("Model", "поле «%1» должно быть true или false"),
    QT_TRANSLATE_NOOP("Model", "поле «%1» должно быть числом в кавычках, как \"0.25\""),
    QT_TRANSLATE_NOOP("Model", "нет поля «%1»"),
    QT_TRANSLATE_NOOP("Model", "лишнее поле «%1»"),
    QT_TRANSLATE_NOOP("Model", "поле «%1»: число %2 вне пределов от %3 до %4"),
    QT_TRANSLATE_NOOP("Model", "поле «%1»: значение «%2» недопустимо здесь, нужно конечное число"),
    QT_TRANSLATE_NOOP("Model", "поле «%1»: «%2» не является числом"),
    QT_TRANSLATE_NOOP("Model", "поле «%1»: у точки %2 координат(ы), а должно быть 3"),
    QT_TRANSLATE_NOOP("Model", "поле «%1»: %2 точек, а должно быть 5 (четыре угла и снова первый)"),
    QT_TRANSLATE_NOOP("Model", "рамка не замкнута: последняя точка поле «%1» не совпадает с первой"),
    QT_TRANSLATE_NOOP("Model", "поле «gammas»: %1 интенсивностей, а связанных рамок при этих параметрах %2"),
    QT_TRANSLATE_NOOP("Model", "поле «gammas»: %1 интенсивностей, а связанных рамок %2"),
    QT_TRANSLATE_NOOP("Model", "поле «%1»: у линии тока нет ни одной точки"),
    QT_TRANSLATE_NOOP("Model", "параметры исследования не принимаются: %1"),
    QT_TRANSLATE_NOOP("Model",
                      "файл поврежден: интенсивность поле «%1» записана как «%2», а система рамок файла дает «%3»"),
    QT_TRANSLATE_NOOP("Model", "текст «%1» не в кодировке UTF-8"),
    QT_TRANSLATE_NOOP("Model",
                      "у свободной рамки шага %1 координаты угла не конечны; такое состояние нельзя продолжить"),
    // A refusal of a parameter in a study file: the field, then the refusal.
    QT_TRANSLATE_NOOP("Model", "поле «%1»: %2"),
    // A failed step of writing a file, then the system's reason.
    QT_TRANSLATE_NOOP("Model", "%1: %2"),
};

// Numbers links the groups of Match to the placeholders of Source: entry k belongs to group k + 1.
// A translation may therefore use the placeholders in another order than the Russian text.
struct TPattern {
  QString Source;
  QRegularExpression Match;
  QList<int> Numbers;  ///< the placeholder number of each captured group, in order
};

// Fixed texts need no order, as a text equals at most one key. Patterns can overlap, so they stay
// in a list that keeps the order of kModelTexts.
struct TTable {
  QHash<QString, QString> Fixed;  ///< fixed text -> its source in the table
  QList<TPattern> Patterns;
};

// Takes exactly one digit from 1 to 9, so "%12" would be read as placeholder 1 followed by the
// character 2. The expression is built once and shared by the table and by Fill.
const QRegularExpression& Placeholder() {
  static const QRegularExpression re(QStringLiteral("%([1-9])"));
  return re;
}

// Built at the first call and not changed afterwards. It holds only Russian sources, never
// translations, so a change of language doesn't make it stale.
const TTable& Table() {
  static const TTable table = [] {
    TTable t;
    for (const char* text : kModelTexts) {
      const QString source = QString::fromUtf8(text);
      if (!source.contains(Placeholder())) {
        t.Fixed.insert(source, source);
        continue;
      }
      TPattern pattern;
      pattern.Source = source;
      // The anchors make the pattern cover the whole text. Apart from escapes, "Шаг: %1" becomes
      // "^Шаг: (.+?)$", which takes "5" out of "Шаг: 5" but doesn't match a longer message that
      // merely contains these words.
      QString re = QStringLiteral("^");
      qsizetype at = 0;
      for (QRegularExpressionMatchIterator it = Placeholder().globalMatch(source); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Literal stretches are escaped because the texts hold brackets, dots and other characters
        // that have a meaning in a regular expression.
        re += QRegularExpression::escape(source.mid(at, m.capturedStart() - at));
        // A part needs at least one character, so a message with an empty part doesn't match. The
        // group takes as little as it can: with "%1: %2", the text "a: b: c" splits at the first
        // colon into "a" and "b: c".
        re += QStringLiteral("(.+?)");
        pattern.Numbers.append(m.captured(1).toInt());
        at = m.capturedEnd();
      }
      re += QRegularExpression::escape(source.mid(at)) + QStringLiteral("$");
      // With this option a dot also matches a line break, so a part that spans several lines is
      // still captured.
      pattern.Match = QRegularExpression(re, QRegularExpression::DotMatchesEverythingOption);
      t.Patterns.append(pattern);
    }
    return t;
  }();
  return table;
}

// The context "Model" has to equal the one in the table's QT_TRANSLATE_NOOP entries, or the lookup
// finds nothing. Qt returns the source text itself when it has no translation.
QString Translate(const QString& source) {
  return QCoreApplication::translate("Model", source.toUtf8().constData());
}

/// Fills %1..%9 of the template in one pass (a part that itself holds "%2"
/// stays as it is).
QString Fill(const QString& pattern, const QHash<int, QString>& parts) {
  // The result is collected separately and never searched again. With "%1: %2", part 1 = "a%2" and
  // part 2 = "b", it becomes "a%2: b"; replacing one number after the other would put "b" into the
  // first part as well.
  QString out;
  qsizetype at = 0;
  for (QRegularExpressionMatchIterator it = Placeholder().globalMatch(pattern); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out += pattern.mid(at, m.capturedStart() - at);
    // A placeholder without a part is written out as it stands, since the matched text is the
    // default value.
    out += parts.value(m.captured(1).toInt(), m.captured(0));
    at = m.capturedEnd();
  }
  return out + pattern.mid(at);
}

// The text "Не удалось открыть исследование «a»: файл пуст." matches a pattern with the parts "a"
// and "файл пуст". The second is a fixed text and gets translated, while "a" matches nothing and
// comes back unchanged. The final dot belongs to the pattern; left in the part, it would keep
// "файл пуст" from being found.
QString English(const QString& text, int depth) {
  const TTable& table = Table();
  // Comes before the depth check, so a fixed text is translated at any depth; only the search
  // through the patterns is bounded.
  if (const auto fixed = table.Fixed.constFind(text); fixed != table.Fixed.constEnd()) return Translate(*fixed);
  // Nested messages are a few levels deep at most; the bound keeps a
  // pathological text (a file named like a message) cheap.
  if (depth > 6) return text;
  // The first match decides. "Шаг: 5" fits both "Шаг: %1" and the closing "%1: %2"; if the general
  // one came first, the text would be split into "Шаг" and "5", and neither is an entry of its
  // own.
  for (const TPattern& pattern : table.Patterns) {
    const QRegularExpressionMatch m = pattern.Match.match(text);
    if (!m.hasMatch()) continue;
    const QString translated = Translate(pattern.Source);
    QHash<int, QString> parts;
    // Group 0 is the whole match, so the parts begin at group 1. They are stored under the
    // placeholder number, which is what Fill looks up.
    for (qsizetype k = 0; k < pattern.Numbers.size(); ++k)
      parts.insert(pattern.Numbers[k], English(m.captured(int(k) + 1), depth + 1));
    return Fill(translated, parts);
  }
  // Numbers, file names and unknown messages end here and are passed on as they came. An empty
  // text does too, as it is no fixed entry and each pattern needs at least one character.
  return text;
}

}  // namespace

// The language is read at each call and the result is a plain string. A window that keeps showing
// it after a switch has to call this again with the Russian text, because an English text isn't
// turned back. While the language is Russian, the table isn't even built.
QString ModelText(const QString& russian) {
  return CurrentLanguage() == TLanguage::English ? English(russian, 0) : russian;
}

// Decodes the bytes as UTF-8, as the table does with its own entries, so equal messages compare
// equal.
QString ModelText(const std::string& russian) { return ModelText(QString::fromStdString(russian)); }
