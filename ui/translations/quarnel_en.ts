<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Model</name>
    <message>
        <source>Введите корректные координаты точки!</source>
        <translation>Enter valid point coordinates!</translation>
    </message>
    <message>
        <source>Скорость: Vx = %1, Vy = %2, Vz = %3</source>
        <translation>Velocity: Vx = %1, Vy = %2, Vz = %3</translation>
    </message>
    <message>
        <source>Введите корректные параметры для построения линии тока!</source>
        <translation>Enter valid streamline parameters!</translation>
    </message>
    <message>
        <source>Построение линии тока остановлено: сделано наибольшее число шагов (100000).</source>
        <translation>Streamline tracing stopped: the largest number of steps (100000) was made.</translation>
    </message>
    <message>
        <source>Недостаточно памяти для выполнения команды. Состояние модели не изменилось.</source>
        <translation>Not enough memory to carry out the command. The model&apos;s state has not changed.</translation>
    </message>
    <message>
        <source>Недостаточно памяти для следующего шага по времени: свободных рамок %1. Расчет остановлен.</source>
        <translation>Not enough memory for the next time step: %1 free frames. The computation has stopped.</translation>
    </message>
    <message>
        <source> [быстрый режим]</source>
        <translation> [fast mode]</translation>
    </message>
    <message>
        <source>рамка шага %1: угол не конечен (рамки прошли слишком близко), скорости дальше не числа, сохранить нельзя</source>
        <translation>the frame of step %1: a corner is not finite (frames passed too close), velocities from here on are not numbers, cannot be saved</translation>
    </message>
    <message>
        <source>Быстрый режим (приближенный расчет): допуск %1, наибольшая измеренная погрешность скорости %2</source>
        <translation>Fast mode (approximate): tolerance %1, largest measured velocity error %2</translation>
    </message>
    <message>
        <source>не измерена</source>
        <translation>not measured yet</translation>
    </message>
    <message>
        <source>не число</source>
        <translation>not a number</translation>
    </message>
    <message>
        <source>Шаг: %1</source>
        <translation>Step: %1</translation>
    </message>
    <message>
        <source>Время: %1</source>
        <translation>Time: %1</translation>
    </message>
    <message>
        <source>N  | Координаты                | Скорость в                |</source>
        <translation>N  | Coordinates of            | Velocity at               |</translation>
    </message>
    <message>
        <source>   | расчетной точки           | расчетной точке           |</source>
        <translation>   | the calc point            | the calc point            |</translation>
    </message>
    <message>
        <source>Номер рамки  | Интенсивность  |</source>
        <translation>Frame number | Strength       |</translation>
    </message>
    <message>
        <source>Длина трубы должна быть положительным числом!</source>
        <translation>The tube length must be a positive number!</translation>
    </message>
    <message>
        <source>Высота трубы должна быть положительным числом!</source>
        <translation>The tube height must be a positive number!</translation>
    </message>
    <message>
        <source>Ширина трубы должна быть положительным числом!</source>
        <translation>The tube width must be a positive number!</translation>
    </message>
    <message>
        <source>Кол-во прямоугольных рамок должно быть положительным четным числом!</source>
        <translation>The number of rectangular frames must be a positive even number!</translation>
    </message>
    <message>
        <source>Кол-во рамок по высоте приточ. отверстия должно быть положительным числом!</source>
        <translation>The number of frames across the inlet height must be a positive number!</translation>
    </message>
    <message>
        <source>Кол-во рамок по ширине приточ. отверстия должно быть положительным числом!</source>
        <translation>The number of frames across the inlet width must be a positive number!</translation>
    </message>
    <message>
        <source>Кол-во прямоугольных рамок слишком велико: система уравнений не поместится в памяти!</source>
        <translation>Too many rectangular frames: the system of equations will not fit in memory!</translation>
    </message>
    <message>
        <source>Кол-во рамок приточ. отверстия слишком велико: система уравнений не поместится в памяти!</source>
        <translation>Too many inlet frames: the system of equations will not fit in memory!</translation>
    </message>
    <message>
        <source>Шаг дискретности должен быть положительным числом!</source>
        <translation>The discretization step must be a positive number!</translation>
    </message>
    <message>
        <source>Длина следа должна быть неотрицательным числом (пусто или 0 - без ограничения)!</source>
        <translation>The wake length must be a non-negative number (empty or 0 - no limit)!</translation>
    </message>
    <message>
        <source>Не удалось сохранить исследование «%1»: %2.</source>
        <translation>Could not save the study “%1”: %2.</translation>
    </message>
    <message>
        <source>Не удалось открыть исследование «%1»: %2.</source>
        <translation>Could not open the study “%1”: %2.</translation>
    </message>
    <message>
        <source>Не удалось %1 «%2»: %3.</source>
        <translation>Could not %1 “%2”: %3.</translation>
    </message>
    <message>
        <source>записать файл для ParaView</source>
        <translation>write the ParaView file</translation>
    </message>
    <message>
        <source>записать список шагов для ParaView</source>
        <translation>write the ParaView list of steps</translation>
    </message>
    <message>
        <source>записать таблицу CSV</source>
        <translation>write the CSV table</translation>
    </message>
    <message>
        <source>нет такого файла или папки</source>
        <translation>no such file or folder</translation>
    </message>
    <message>
        <source>нет доступа</source>
        <translation>permission denied</translation>
    </message>
    <message>
        <source>на диске нет места</source>
        <translation>no space left on the disk</translation>
    </message>
    <message>
        <source>превышена квота на диске</source>
        <translation>disk quota exceeded</translation>
    </message>
    <message>
        <source>файл превышает допустимый размер</source>
        <translation>the file exceeds the allowed size</translation>
    </message>
    <message>
        <source>диск доступен только для чтения</source>
        <translation>the disk is read-only</translation>
    </message>
    <message>
        <source>часть пути не является папкой</source>
        <translation>a part of the path is not a folder</translation>
    </message>
    <message>
        <source>это папка, а не файл</source>
        <translation>this is a folder, not a file</translation>
    </message>
    <message>
        <source>слишком длинное имя</source>
        <translation>the name is too long</translation>
    </message>
    <message>
        <source>ошибка ввода-вывода</source>
        <translation>input/output error</translation>
    </message>
    <message>
        <source>не указано имя файла</source>
        <translation>no file name given</translation>
    </message>
    <message>
        <source>ошибка записи</source>
        <translation>write error</translation>
    </message>
    <message>
        <source>не удалось установить права файла</source>
        <translation>could not set the file&apos;s permissions</translation>
    </message>
    <message>
        <source>ошибка записи на диск</source>
        <translation>error writing to the disk</translation>
    </message>
    <message>
        <source>не удалось заменить файл</source>
        <translation>could not replace the file</translation>
    </message>
    <message>
        <source>Достигнуто наибольшее число шагов (2147483647): следующий шаг невозможен. Расчет остановлен.</source>
        <translation>The largest step count (2147483647) has been reached: no further step is possible. The computation has stopped.</translation>
    </message>
    <message>
        <source>Открытие исследования отменено. Состояние модели не изменилось.</source>
        <translation>Opening the study was cancelled. The model's state has not changed.</translation>
    </message>
    <message>
        <source>это не обычный файл (устройство, канал или сокет); сохранить можно только в обычный файл</source>
        <translation>this is not a regular file (a device, a pipe or a socket); only a regular file can be saved over</translation>
    </message>
    <message>
        <source>файл только для чтения: нет права на запись</source>
        <translation>the file is read-only: no permission to write it</translation>
    </message>
    <message>
        <source>не удалось пройти по символической ссылке: %1</source>
        <translation>could not follow the symbolic link: %1</translation>
    </message>
    <message>
        <source>слишком много символических ссылок</source>
        <translation>too many symbolic links</translation>
    </message>
    <message>
        <source>это не обычный файл</source>
        <translation>this is not a regular file</translation>
    </message>
    <message>
        <source>недостаточно памяти</source>
        <translation>not enough memory</translation>
    </message>
    <message>
        <source>файл не помещается в памяти</source>
        <translation>the file does not fit in memory</translation>
    </message>
    <message>
        <source>не удалось создать файл в папке «%1»: %2</source>
        <translation>could not create a file in the folder “%1”: %2</translation>
    </message>
    <message>
        <source>файл не открывается: %1</source>
        <translation>the file cannot be opened: %1</translation>
    </message>
    <message>
        <source>файл слишком велик (%1 байт): он не поместится в памяти</source>
        <translation>the file is too large (%1 bytes): it will not fit in memory</translation>
    </message>
    <message>
        <source>ошибка чтения файла: %1</source>
        <translation>error reading the file: %1</translation>
    </message>
    <message>
        <source>файл пуст</source>
        <translation>the file is empty</translation>
    </message>
    <message>
        <source>файл обрывается на полуслове (%1): он записан не полностью</source>
        <translation>the file breaks off (%1): it was not written completely</translation>
    </message>
    <message>
        <source>это не текст JSON: ошибка в тексте (%1)</source>
        <translation>this is not JSON text: an error in the text (%1)</translation>
    </message>
    <message>
        <source>это не текст JSON: в тексте число вне пределов чисел с плавающей точкой</source>
        <translation>this is not JSON text: a number in the text is outside the floating-point range</translation>
    </message>
    <message>
        <source>строка %1, позиция %2</source>
        <translation>line %1, column %2</translation>
    </message>
    <message>
        <source>это не файл исследования (нет поля «format» со значением &quot;%1&quot;)</source>
        <translation>this is not a study file (no field “format” with the value &quot;%1&quot;)</translation>
    </message>
    <message>
        <source>файл записан более новой версией программы (версия формата %1, эта программа читает версии до %2)</source>
        <translation>the file was written by a newer version of the program (format version %1; this program reads versions up to %2)</translation>
    </message>
    <message>
        <source>поле «version»: версии формата %1 не бывает</source>
        <translation>field “version”: there is no format version %1</translation>
    </message>
    <message>
        <source>поле «%1» встречается дважды</source>
        <translation>field “%1” occurs twice</translation>
    </message>
    <message>
        <source>поле «%1» должно быть объектом {...}</source>
        <translation>field “%1” must be an object {...}</translation>
    </message>
    <message>
        <source>поле «%1» должно быть списком [...]</source>
        <translation>field “%1” must be a list [...]</translation>
    </message>
    <message>
        <source>поле «%1» должно быть текстом в кавычках</source>
        <translation>field “%1” must be text in quotes</translation>
    </message>
    <message>
        <source>поле «%1» должно быть целым числом</source>
        <translation>field “%1” must be an integer</translation>
    </message>
    <message>
        <source>поле «%1» должно быть числом в кавычках, как &quot;0.25&quot;</source>
        <translation>field “%1” must be a number in quotes, like &quot;0.25&quot;</translation>
    </message>
    <message>
        <source>нет поля «%1»</source>
        <translation>field “%1” is missing</translation>
    </message>
    <message>
        <source>лишнее поле «%1»</source>
        <translation>unexpected field “%1”</translation>
    </message>
    <message>
        <source>поле «%1»: число %2 вне пределов от %3 до %4</source>
        <translation>field “%1”: the number %2 is outside the range %3 to %4</translation>
    </message>
    <message>
        <source>поле «%1»: значение «%2» недопустимо здесь, нужно конечное число</source>
        <translation>field “%1”: the value “%2” is not allowed here, a finite number is needed</translation>
    </message>
    <message>
        <source>поле «%1»: «%2» не является числом</source>
        <translation>field “%1”: “%2” is not a number</translation>
    </message>
    <message>
        <source>поле «%1»: у точки %2 координат(ы), а должно быть 3</source>
        <translation>field “%1”: the point has %2 coordinate(s), but must have 3</translation>
    </message>
    <message>
        <source>поле «%1»: %2 точек, а должно быть 5 (четыре угла и снова первый)</source>
        <translation>field “%1”: %2 points, but there must be 5 (four corners and the first again)</translation>
    </message>
    <message>
        <source>рамка не замкнута: последняя точка поле «%1» не совпадает с первой</source>
        <translation>the frame is not closed: the last point, field “%1”, differs from the first</translation>
    </message>
    <message>
        <source>поле «gammas»: %1 интенсивностей, а связанных рамок при этих параметрах %2</source>
        <translation>field “gammas”: %1 strengths, but these parameters give %2 bound frames</translation>
    </message>
    <message>
        <source>поле «gammas»: %1 интенсивностей, а связанных рамок %2</source>
        <translation>field “gammas”: %1 strengths, but %2 bound frames</translation>
    </message>
    <message>
        <source>поле «%1»: у линии тока нет ни одной точки</source>
        <translation>field “%1”: the streamline has no points</translation>
    </message>
    <message>
        <source>параметры исследования не принимаются: %1</source>
        <translation>the study&apos;s parameters are not accepted: %1</translation>
    </message>
    <message>
        <source>файл поврежден: интенсивность поле «%1» записана как «%2», а система рамок файла дает «%3»</source>
        <translation>the file is damaged: the strength in field “%1” is written as “%2”, but the file&apos;s system of frames gives “%3”</translation>
    </message>
    <message>
        <source>текст «%1» не в кодировке UTF-8</source>
        <translation>the text “%1” is not UTF-8</translation>
    </message>
    <message>
        <source>у свободной рамки шага %1 координаты угла не конечны; такое состояние нельзя продолжить</source>
        <translation>a free frame of step %1 has a corner with non-finite coordinates; such a state cannot be continued</translation>
    </message>
    <message>
        <source>поле «%1»: %2</source>
        <translation>field “%1”: %2</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>поле «%1» должно быть true или false</source>
        <translation>field “%1” must be true or false</translation>
    </message>
    <message>
        <source>Применение параметров отменено. Состояние модели не изменилось.</source>
        <translation>Applying the parameters was cancelled. The model&apos;s state has not changed.</translation>
    </message>
    <message>
        <source>поле «%1»: допуск быстрого режима должен быть от 1e-12 до 0.1</source>
        <translation>field “%1”: the fast mode's tolerance must be from 1e-12 to 0.1</translation>
    </message>
    <message>
        <source>файл поврежден: интенсивность поле «%1» записана как «%2», а система рамок файла в быстром режиме дает «%3»</source>
        <translation>the file is damaged: the strength in field “%1” is written as “%2”, but the file's system of frames in the fast mode gives “%3”</translation>
    </message>
    <message>
        <source>поле «%1»: погрешность «%2» недопустима, нужно -1 (не измерена) или число от 0 до %3</source>
        <translation>field “%1”: the error “%2” is not allowed, -1 (not measured) or a number from 0 to %3 is needed</translation>
    </message>
    <message>
        <source>поле «%1»: последняя погрешность «%2» больше наибольшей «%3»</source>
        <translation>field “%1”: the last error “%2” is larger than the largest “%3”</translation>
    </message>
    <message>
        <source>допуск быстрого режима должен быть от 1e-12 до 0.1</source>
        <translation>the fast mode's tolerance must be from 1e-12 to 0.1</translation>
    </message>
    <message>
        <source>число «%1» не целое от %2 до %3</source>
        <translation>the number “%1” is not a whole number from %2 to %3</translation>
    </message>
    <message>
        <source>нужно true или false, а не «%1»</source>
        <translation>true or false is needed, not “%1”</translation>
    </message>
    <message>
        <source>Быстрый режим: измеренная погрешность скорости %1 больше допуска %2; приближенным результатам доверять нельзя.</source>
        <translation>Fast mode: the measured velocity error %1 is above the tolerance %2; the approximate results are not to be trusted.</translation>
    </message>
    <message>
        <source>Построение линии тока остановлено в начальной точке: внутри трубы линия не строится в область x &lt; 0, а первый шаг ведет туда.</source>
        <translation>Streamline tracing stopped at the start point: inside the tube a line is not traced into x &lt; 0, and the first step leads there.</translation>
    </message>
    <message>
        <source>ядро вихря «%1» не подходит: нужно none, rosenhead-moore, vatistas или lamb-oseen, после запятой можно дать радиус в долях h, больше 0 и не больше 100 (rosenhead-moore,0.5)</source>
        <translation>the vortex core “%1” is not allowed: none, rosenhead-moore, vatistas or lamb-oseen is needed, optionally followed by a comma and the radius in units of h, above 0 and at most 100 (rosenhead-moore,0.5)</translation>
    </message>
    <message>
        <source>Варианты модели: %1</source>
        <translation>Model variants: %1</translation>
    </message>
    <message>
        <source> [варианты модели: %1]</source>
        <translation> [model variants: %1]</translation>
    </message>
    <message>
        <source>последнее измерение погрешности быстрого режима: выборка %1 из %2 точек шага</source>
        <translation>the last fast-error measurement sampled %1 of the step's %2 points</translation>
    </message>
    <message>
        <source>последнее измерение погрешности быстрого режима: все %1 точек шага</source>
        <translation>the last fast-error measurement took all %1 points of the step</translation>
    </message>
    <message>
        <source>погрешность быстрого режима измеряется по выборке: до %1 точек шага</source>
        <translation>the fast error is sampled at up to %1 points of a step</translation>
    </message>
    <message>
        <source>дерево не использовано: допуск не влияет на это состояние</source>
        <translation>tree not used: the tolerance has no effect on this state</translation>
    </message>
    <message>
        <source>С коллокацией на всех стенках кол-во рамок слишком велико: система уравнений не поместится в памяти!</source>
        <translation>With collocation on every wall there are too many frames: the system of equations will not fit in memory!</translation>
    </message>
    <message>
        <source>коллокация: нужно top или walls, а не «%1»</source>
        <translation>collocation: top or walls is needed, not “%1”</translation>
    </message>
    <message>
        <source>Шаг колец %1 — %2 ячейки притока %3: правило «шаг колец не больше четверти ячейки притока» выполнено (по измерениям ошибка расхода, среднего по ячейке, при нём меньше в 10–40 раз внутри трубы и в 170–960 раз у сетки притока)</source>
        <translation>Ring spacing %1 is %2 of the inflow cell %3: the rule &quot;keep ring spacing at or below a quarter of the inflow cell&quot; is kept (measured, it makes the cell-mean flux's error 10 to 40 times smaller in the interior and 170 to 960 times smaller next to the inflow grid)</translation>
    </message>
    <message>
        <source>Шаг колец %1 — %2 ячейки притока %3: правило «шаг колец не больше четверти ячейки притока» не выполнено (по измерениям ошибка расхода, среднего по ячейке, при нём меньше в 10–40 раз внутри трубы и в 170–960 раз у сетки притока)</source>
        <translation>Ring spacing %1 is %2 of the inflow cell %3: the rule &quot;keep ring spacing at or below a quarter of the inflow cell&quot; is not kept (measured, it makes the cell-mean flux's error 10 to 40 times smaller in the interior and 170 to 960 times smaller next to the inflow grid)</translation>
    </message>
    <message>
        <source>на шаге %1 свободный угол движется со скоростью %2 U, больше %3 U: его отбрасывает близкий проход; расчет продолжается</source>
        <translation>at step %1 a free corner moves at %2 U, faster than %3 U: a close pass is flinging it; the run goes on</translation>
    </message>
    <message>
        <source>правило сброса «%1» не подходит: нужно whole (вся интенсивность выходного кольца), convect (снос пелены за кромку) или kutta (½·U_e² за секунду)</source>
        <translation>the shedding rule “%1” is not allowed: whole (all of the outlet ring's intensity), convect (the sheet carried past the rim) or kutta (½·U_e² a second) is needed</translation>
    </message>
    <message>
        <source>погрешность быстрого режима измеряется во всех точках шага</source>
        <translation>the fast error is measured at every point of a step</translation>
    </message>
</context>
<context>
    <name>quarnel::TForm1</name>
    <message>
        <source> Параметры области течения </source>
        <translation> Flow domain </translation>
    </message>
    <message>
        <source>Длина трубы, м:</source>
        <translation>Tube length, m:</translation>
    </message>
    <message>
        <source>Высота трубы, м:</source>
        <translation>Tube height, m:</translation>
    </message>
    <message>
        <source>Ширина трубы, м:</source>
        <translation>Tube width, m:</translation>
    </message>
    <message>
        <source>Скорость в приточ. отверстии, м/c:</source>
        <translation>Inflow speed, m/s:</translation>
    </message>
    <message>
        <source>Кол-во прямоуг. рамок:</source>
        <translation>Rectangular frames:</translation>
    </message>
    <message>
        <source>Кол-во рамок по высоте приточ. отверстия:</source>
        <translation>Inlet frames across the height:</translation>
    </message>
    <message>
        <source>Кол-во рамок по ширине приточ. отверстия:</source>
        <translation>Inlet frames across the width:</translation>
    </message>
    <message>
        <source>Шаг дискретности:</source>
        <translation>Discretization step:</translation>
    </message>
    <message>
        <source>Шаг дискретности учитывается при учете влияния вихря на точку и при движении вихрей у твердой границы</source>
        <translation>The discretization step is used for the influence of a vortex on a point and for the motion of vortices near the solid boundary</translation>
    </message>
    <message>
        <source>Применить</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source> Сход и движение рамок </source>
        <translation> Frame shedding and motion </translation>
    </message>
    <message>
        <source>Шаг по времени, c:</source>
        <translation>Time step, s:</translation>
    </message>
    <message>
        <source>Старт</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Стоп</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>1 шаг</source>
        <translation>1 step</translation>
    </message>
    <message>
        <source> Вычисление скорости в точке </source>
        <translation> Velocity at a point </translation>
    </message>
    <message>
        <source>Координаты точки:</source>
        <translation>Point coordinates:</translation>
    </message>
    <message>
        <source>X:</source>
        <translation>X:</translation>
    </message>
    <message>
        <source>Y:</source>
        <translation>Y:</translation>
    </message>
    <message>
        <source>Z:</source>
        <translation>Z:</translation>
    </message>
    <message>
        <source>Вычислить</source>
        <translation>Compute</translation>
    </message>
    <message>
        <source> Построение линии тока </source>
        <translation> Streamline </translation>
    </message>
    <message>
        <source>Координаты начальной точки:</source>
        <translation>Start point coordinates:</translation>
    </message>
    <message>
        <source>Длина:</source>
        <translation>Length:</translation>
    </message>
    <message>
        <source>Шаг по- строения:</source>
        <translation>Trace step:</translation>
    </message>
    <message>
        <source>Показать координаты</source>
        <translation>Show coordinates</translation>
    </message>
    <message>
        <source>Построить</source>
        <translation>Draw</translation>
    </message>
    <message>
        <source>Показывать дискретизацию</source>
        <translation>Show discretization</translation>
    </message>
    <message>
        <source>Показывать трубу</source>
        <translation>Show tube</translation>
    </message>
    <message>
        <source>Показывать своб. рамки</source>
        <translation>Show free frames</translation>
    </message>
    <message>
        <source>Точка обзора</source>
        <translation>View point</translation>
    </message>
    <message>
        <source>Масштаб</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>Файл</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Открыть исследование…</source>
        <translation>Open Study…</translation>
    </message>
    <message>
        <source>Сохранить исследование</source>
        <translation>Save Study</translation>
    </message>
    <message>
        <source>Сохранить исследование как…</source>
        <translation>Save Study As…</translation>
    </message>
    <message>
        <source>Экспорт для ParaView…</source>
        <translation>Export for ParaView…</translation>
    </message>
    <message>
        <source>Экспорт в CSV…</source>
        <translation>Export to CSV…</translation>
    </message>
    <message>
        <source>Сохранить изображение…</source>
        <translation>Save Image…</translation>
    </message>
    <message>
        <source>Дополнительные параметры…</source>
        <translation>Additional Parameters…</translation>
    </message>
    <message>
        <source>Выход</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Информация</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Точки и рамки в приточном сечении</source>
        <translation>Points and Frames in the Inflow Section</translation>
    </message>
    <message>
        <source>Плоская проекция течения</source>
        <translation>Flat Projection of the Flow</translation>
    </message>
    <message>
        <source>Подобрать шаг дискретности</source>
        <translation>Choose the Discretization Step</translation>
    </message>
    <message>
        <source>Диагностика течения…</source>
        <translation>Flow Diagnostics…</translation>
    </message>
    <message>
        <source>Свободных рамок: %1    Секунд на шаг: %2</source>
        <translation>Free frames: %1    Seconds per step: %2</translation>
    </message>
    <message>
        <source>    Быстрый режим, погрешность скорости: %1</source>
        <translation>    Fast mode, velocity error: %1</translation>
    </message>
    <message>
        <source>Quarnel - Прямоугольная задача (v. 0.5.1)</source>
        <translation>Quarnel - Rectangular Tube Problem (v. 0.5.1)</translation>
    </message>
    <message>
        <source>Открыть исследование</source>
        <translation>Open Study</translation>
    </message>
    <message>
        <source>Исследования Quarnel (*.quarnel);;Все файлы (*)</source>
        <translation>Quarnel studies (*.quarnel);;All files (*)</translation>
    </message>
    <message>
        <source>Исследования Quarnel (*.quarnel)</source>
        <translation>Quarnel studies (*.quarnel)</translation>
    </message>
    <message>
        <source>Экспорт для ParaView</source>
        <translation>Export for ParaView</translation>
    </message>
    <message>
        <source>Экспорт в CSV</source>
        <translation>Export to CSV</translation>
    </message>
    <message>
        <source>Таблицы CSV (*.csv)</source>
        <translation>CSV tables (*.csv)</translation>
    </message>
    <message>
        <source>Сохранить изображение</source>
        <translation>Save Image</translation>
    </message>
    <message>
        <source>Изображения PNG (*.png)</source>
        <translation>PNG images (*.png)</translation>
    </message>
    <message>
        <source> (как окно просмотра)</source>
        <translation> (as the view)</translation>
    </message>
    <message>
        <source>Размер изображения, пикселей:</source>
        <translation>Image size, pixels:</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Не сохранять</source>
        <translation>Don&apos;t Save</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>В исследовании есть несохраненные изменения. Сохранить его перед выходом?</source>
        <translation>The study has unsaved changes. Save it before quitting?</translation>
    </message>
    <message>
        <source>Записаны таблицы CSV: «%1» (линии тока) и «%2» (приточное сечение).</source>
        <translation>CSV tables written: “%1” (streamlines) and “%2” (inflow section).</translation>
    </message>
    <message>
        <source>Не удалось сохранить изображение «%1»: %2.</source>
        <translation>Could not save the image “%1”: %2.</translation>
    </message>
    <message>
        <source>вид размером %1 × %2 пикселей не строится</source>
        <translation>a view of %1 × %2 pixels cannot be rendered</translation>
    </message>
    <message>
        <source>В исследовании есть несохраненные изменения. Сохранить его перед открытием другого?</source>
        <translation>The study has unsaved changes. Save it before opening another one?</translation>
    </message>
    <message>
        <source>%1 с</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 мин %2 с</source>
        <translation>%1 min %2 s</translation>
    </message>
    <message>
        <source>%1 ч %2 мин</source>
        <translation>%1 h %2 min</translation>
    </message>
    <message>
        <source>%1 сут %2 ч</source>
        <translation>%1 d %2 h</translation>
    </message>
    <message>
        <source>%1 МиБ</source>
        <translation>%1 MiB</translation>
    </message>
    <message>
        <source>%1 ГиБ</source>
        <translation>%1 GiB</translation>
    </message>
    <message>
        <source>Файл «%1» уже существует. Заменить его?</source>
        <translation>The file "%1" already exists. Replace it?</translation>
    </message>
    <message>
        <source>Расчет системы из %1 рамок займет около %2 и потребует около %3 памяти.
Его можно будет отменить. Начать?</source>
        <translation>Computing the system of %1 frames will take about %2 and need about %3 of memory.
It can be cancelled. Start?</translation>
    </message>
    <message>
        <source>Расчет системы из %1 рамок</source>
        <translation>Computing the system of %1 frames</translation>
    </message>
    <message>
        <source>%1: выполнено %2 %
Осталось около %3</source>
        <translation>%1: %2 % done
About %3 left</translation>
    </message>
    <message>
        <source>Свободных рамок: %1</source>
        <translation>Free frames: %1</translation>
    </message>
    <message>
        <source>Расчёт</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>Продолжить</source>
        <translation>Continue</translation>
    </message>
    <message>
        <source>Выполнить шаги…</source>
        <translation>Run Steps…</translation>
    </message>
    <message>
        <source>Ансамбль реализаций…</source>
        <translation>Ensemble of Realisations…</translation>
    </message>
    <message>
        <source>Ансамбль реализаций</source>
        <translation>Ensemble of Realisations</translation>
    </message>
    <message>
        <source>Число реализаций (шаг по времени каждой отличается на единицы последнего разряда):</source>
        <translation>Number of realisations (the time step of each differs by units in the last place):</translation>
    </message>
    <message>
        <source>Ансамбль из %1 реализаций: %2 шагов, мониторы в «%3»</source>
        <translation>Ensemble of %1 realisations: %2 steps, monitors in “%3”</translation>
    </message>
    <message>
        <source>Серия для ParaView во время расчёта…</source>
        <translation>ParaView Series During Runs…</translation>
    </message>
    <message>
        <source>Выполнить шаги</source>
        <translation>Run Steps</translation>
    </message>
    <message>
        <source>Число шагов по времени:</source>
        <translation>Number of time steps:</translation>
    </message>
    <message>
        <source>Шаг %1: выполнено %2 из %3</source>
        <translation>Step %1: %2 of %3 done</translation>
    </message>
    <message>
        <source>Осталось около %1</source>
        <translation>About %1 left</translation>
    </message>
    <message>
        <source>Старт начнет расчет заново и удалит несохраненные шаги исследования. Сохранить его перед этим?</source>
        <translation>Start begins the run anew and removes the study&apos;s unsaved steps. Save it first?</translation>
    </message>
    <message>
        <source>Применить перестроит модель и удалит несохраненные шаги исследования. Сохранить его перед этим?</source>
        <translation>Apply rebuilds the model and removes the study&apos;s unsaved steps. Save it first?</translation>
    </message>
    <message>
        <source>Папка для серии ParaView</source>
        <translation>Folder for the ParaView series</translation>
    </message>
    <message>
        <source>Серия для ParaView: каждые %1 шагов в «%2»</source>
        <translation>ParaView series: every %1 steps in “%2”</translation>
    </message>
    <message>
        <source>Серия для ParaView</source>
        <translation>ParaView Series</translation>
    </message>
    <message>
        <source>Записывать файл каждые K шагов, K:</source>
        <translation>Write a file every K steps, K:</translation>
    </message>
    <message>
        <source>Записан файл для ParaView: «%1».</source>
        <translation>ParaView file written: “%1”.</translation>
    </message>
    <message>
        <source>Поле скорости для ParaView</source>
        <translation>Velocity Field for ParaView</translation>
    </message>
    <message>
        <source>Поле скорости для ParaView (.vti)…</source>
        <translation>Velocity Field for ParaView (.vti)…</translation>
    </message>
    <message>
        <source>Точек по x, y, z:</source>
        <translation>Points along x, y, z:</translation>
    </message>
    <message>
        <source>Своя область (иначе труба и след за ней):</source>
        <translation>Own box (otherwise the tube and its wake):</translation>
    </message>
    <message>
        <source>%1 от, до, м:</source>
        <translation>%1 from, to, m:</translation>
    </message>
    <message>
        <source>Записать…</source>
        <translation>Write…</translation>
    </message>
    <message>
        <source>Точек: %1; вычисление %2</source>
        <translation>Points: %1; computation %2</translation>
    </message>
    <message>
        <source>меньше секунды</source>
        <translation>under a second</translation>
    </message>
    <message>
        <source>около %1</source>
        <translation>about %1</translation>
    </message>
    <message>
        <source>Точек: —</source>
        <translation>Points: —</translation>
    </message>
    <message>
        <source>Введите числа точек от 2 до %1 (всего не больше %2) и границы области x от &lt; x до, y от &lt; y до, z от &lt; z до!</source>
        <translation>Enter point counts from 2 to %1 (at most %2 in all) and box bounds with x from &lt; x to, y from &lt; y to, z from &lt; z to!</translation>
    </message>
    <message>
        <source>Поле скорости в %1 точках</source>
        <translation>Velocity field at %1 points</translation>
    </message>
    <message>
        <source>Запись поля скорости отменена; файл не записан.</source>
        <translation>Velocity field export cancelled; no file was written.</translation>
    </message>
</context>
<context>
    <name>quarnel::TForm2</name>
    <message>
        <source>Информация о точках в приточном отверстии</source>
        <translation>Points in the Inflow Opening</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>quarnel::TfFlowLineCoords</name>
    <message>
        <source>Координаты последней линии тока</source>
        <translation>Coordinates of the Last Streamline</translation>
    </message>
    <message>
        <source>Поменять точку на запятую</source>
        <translation>Switch the decimal separator between point and comma</translation>
    </message>
</context>
<context>
    <name>quarnel::TfrmDiagnostics</name>
    <message>
        <source>Диагностика течения</source>
        <translation>Flow Diagnostics</translation>
    </message>
    <message>
        <source>Пересчитать</source>
        <translation>Recompute</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Профиль</source>
        <translation>Profile</translation>
    </message>
    <message>
        <source>Расход</source>
        <translation>Flux</translation>
    </message>
    <message>
        <source>Стенки</source>
        <translation>Walls</translation>
    </message>
    <message>
        <source>От (x, y, z), м:</source>
        <translation>From (x, y, z), m:</translation>
    </message>
    <message>
        <source>до:</source>
        <translation>to:</translation>
    </message>
    <message>
        <source>точек:</source>
        <translation>points:</translation>
    </message>
    <message>
        <source>Сечений от x = −L/2 до +L/2:</source>
        <translation>Sections from x = −L/2 to +L/2:</translation>
    </message>
    <message>
        <source>порядок квадратуры Гаусса–Лежандра:</source>
        <translation>Gauss–Legendre quadrature order:</translation>
    </message>
    <message>
        <source>Точек вдоль и поперёк каждой стенки:</source>
        <translation>Points along and across each wall:</translation>
    </message>
    <message>
        <source>Значения для шага %1 (время %2 с)</source>
        <translation>Values for step %1 (time %2 s)</translation>
    </message>
    <message>
        <source>Значения для шага %1 (время %2 с) прежней модели: модель перестроена, нажмите «Пересчитать»</source>
        <translation>Values for step %1 (time %2 s) of the previous model: the model was rebuilt, press “Recompute”</translation>
    </message>
    <message>
        <source>; пересчёт отменён</source>
        <translation>; recomputation cancelled</translation>
    </message>
    <message>
        <source>Значения ещё не вычислены; пересчёт отменён</source>
        <translation>No values computed yet; recomputation cancelled</translation>
    </message>
    <message>
        <source>Значения ещё не вычислены</source>
        <translation>No values computed yet</translation>
    </message>
    <message>
        <source> — пересчёт…</source>
        <translation> — recomputing…</translation>
    </message>
    <message>
        <source>Введите корректные координаты концов отрезка и число точек от 2 до %1!</source>
        <translation>Enter valid coordinates of the segment&apos;s ends and a number of points from 2 to %1!</translation>
    </message>
    <message>
        <source>Введите число сечений от 2 до %1 и порядок квадратуры от 1 до %2!</source>
        <translation>Enter a number of sections from 2 to %1 and a quadrature order from 1 to %2!</translation>
    </message>
    <message>
        <source>Введите число точек вдоль стенки от 1 до %1!</source>
        <translation>Enter a number of points along a wall from 1 to %1!</translation>
    </message>
    <message>
        <source>Скорость вдоль отрезка; Cp = 1 − |V|²/U², U = %1 м/с (стационарная форма Бернулли)</source>
        <translation>Velocity along the segment; Cp = 1 − |V|²/U², U = %1 m/s (steady Bernoulli form)</translation>
    </message>
    <message>
        <source>Расстояние от первой точки, м</source>
        <translation>Distance from the first point, m</translation>
    </message>
    <message>
        <source>Скорость, м/с</source>
        <translation>Velocity, m/s</translation>
    </message>
    <message>
        <source>(%1, %2, %3) м: Vx = %4, Vy = %5, Vz = %6, |V| = %7 м/с, Cp = %8</source>
        <translation>(%1, %2, %3) m: Vx = %4, Vy = %5, Vz = %6, |V| = %7 m/s, Cp = %8</translation>
    </message>
    <message>
        <source>Расход ∫∫ Vx dy dz через сечения x = const (Гаусс–Лежандр порядка %1); точки квадратуры не обходят рамки</source>
        <translation>Flux ∫∫ Vx dy dz through the sections x = const (Gauss–Legendre of order %1); quadrature points do not avoid frames</translation>
    </message>
    <message>
        <source>Расход через сечение</source>
        <translation>Flux through the section</translation>
    </message>
    <message>
        <source>Сечение в плоскости рамки</source>
        <translation>Section in a frame&apos;s plane</translation>
    </message>
    <message>
        <source>Пропущенные рамки дают больше 1 %: не доверять</source>
        <translation>Left-out frames carry over 1 %: not to be trusted</translation>
    </message>
    <message>
        <source>Приток U·H·W = %1 м³/с</source>
        <translation>Inflow U·H·W = %1 m³/s</translation>
    </message>
    <message>
        <source>x, м</source>
        <translation>x, m</translation>
    </message>
    <message>
        <source>Расход, м³/с</source>
        <translation>Flux, m³/s</translation>
    </message>
    <message>
        <source>x = %1 м: расход %2 м³/с, %3 % от U·H·W%4</source>
        <translation>x = %1 m: flux %2 m³/s, %3 % of U·H·W%4</translation>
    </message>
    <message>
        <source>; сечение в плоскости рамки</source>
        <translation>; section in a frame&apos;s plane</translation>
    </message>
    <message>
        <source>Нормальная скорость Vn на стенках, м/с (наружу &gt; 0), развёртка по периметру</source>
        <translation>Normal velocity Vn on the walls, m/s (outward &gt; 0), unrolled round the perimeter</translation>
    </message>
    <message>
        <source>Наибольшая |Vn| = %1 м/с на стенке %2 в точке (%3, %4, %5) м</source>
        <translation>Largest |Vn| = %1 m/s on the wall %2 at (%3, %4, %5) m</translation>
    </message>
    <message>
        <source>Развёртка по периметру, м</source>
        <translation>Position round the perimeter, m</translation>
    </message>
    <message>
        <source>Рёбра трубы</source>
        <translation>Tube edges</translation>
    </message>
    <message>
        <source>Наибольшая |Vn|</source>
        <translation>Largest |Vn|</translation>
    </message>
    <message>
        <source>Стенка %1, точка (%2, %3, %4) м: Vn = %5 м/с</source>
        <translation>Wall %1, point (%2, %3, %4) m: Vn = %5 m/s</translation>
    </message>
    <message>
        <source>Не удалось записать файл %1: %2</source>
        <translation>Could not write the file %1: %2</translation>
    </message>
    <message>
        <source>Экспорт в CSV…</source>
        <translation>Export CSV…</translation>
    </message>
    <message>
        <source>Сохранить PNG…</source>
        <translation>Save PNG…</translation>
    </message>
    <message>
        <source>Шаг %1, время %2 с</source>
        <translation>Step %1, time %2 s</translation>
    </message>
    <message>
        <source>Экспорт в CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>Сохранить PNG</source>
        <translation>Save PNG</translation>
    </message>
    <message>
        <source>%1 с</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 мин %2 с</source>
        <translation>%1 min %2 s</translation>
    </message>
    <message>
        <source>%1 ч %2 мин</source>
        <translation>%1 h %2 min</translation>
    </message>
    <message>
        <source>%1 МиБ</source>
        <translation>%1 MiB</translation>
    </message>
    <message>
        <source>%1 ГиБ</source>
        <translation>%1 GiB</translation>
    </message>
    <message>
        <source>Величина:</source>
        <translation>Quantity:</translation>
    </message>
    <message>
        <source>Расход, средний по ячейке колец</source>
        <translation>Flux averaged over a ring cell</translation>
    </message>
    <message>
        <source>Расход через сечения</source>
        <translation>Flux through sections</translation>
    </message>
    <message>
        <source>Скорость вдоль отрезка вкладки «Профиль»</source>
        <translation>Velocity along the segment of the “Profile” tab</translation>
    </message>
    <message>
        <source>Расход через панели стенок</source>
        <translation>Flow through wall panels</translation>
    </message>
    <message>
        <source>сечений или точек:</source>
        <translation>sections or points:</translation>
    </message>
    <message>
        <source>порядок:</source>
        <translation>order:</translation>
    </message>
    <message>
        <source>сгущений K:</source>
        <translation>refinements K:</translation>
    </message>
    <message>
        <source>Начать</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Уровни сгущения не строятся: число колец должно быть чётным, а числа рамок — не слишком велики.</source>
        <translation>The refinement levels cannot be built: the ring count must be even and the frame counts not too large.</translation>
    </message>
    <message>
        <source>Самый мелкий уровень: %1</source>
        <translation>Finest level: %1</translation>
    </message>
    <message>
        <source>Самый мелкий уровень (%1) не принимается моделью: не поместится в памяти.</source>
        <translation>The finest level (%1) is not taken by the model: it will not fit in memory.</translation>
    </message>
    <message>
        <source>Самый мелкий уровень (%1): %2 рамок, расчёт системы %3, память около %4, значения %5. Всё исследование: %6.%7</source>
        <translation>Finest level (%1): %2 frames, system %3, memory about %4, values %5. Whole study: %6.%7</translation>
    </message>
    <message>
        <source>меньше секунды</source>
        <translation>under a second</translation>
    </message>
    <message>
        <source>около %1</source>
        <translation>about %1</translation>
    </message>
    <message>
        <source>пересчёт: %1</source>
        <translation>recompute: %1</translation>
    </message>
    <message>
        <source>выполнено %1 %, осталось %2</source>
        <translation>%1 % done, %2 left</translation>
    </message>
    <message>
        <source>выполнено %1 %</source>
        <translation>%1 % done</translation>
    </message>
    <message>
        <source>— будет вычислена при следующем пересчёте</source>
        <translation>— computed at the next recompute</translation>
    </message>
    <message>
        <source>— будет вычислена при пересчёте</source>
        <translation>— computed when the values are recomputed</translation>
    </message>
    <message>
        <source> Не поместится в свободной памяти.</source>
        <translation> Will not fit in the free memory.</translation>
    </message>
    <message>
        <source>Самый мелкий уровень (%1) не принимается моделью: не поместится в памяти. Уменьшите число сгущений K.</source>
        <translation>The finest level (%1) is not taken by the model: it will not fit in memory. Reduce the number of refinements K.</translation>
    </message>
    <message>
        <source>Самый мелкий уровень (%1, %2 рамок) потребует около %3 памяти, а свободно около %4. Уменьшите число сгущений K.</source>
        <translation>The finest level (%1, %2 frames) would need about %3 of memory, and about %4 is free. Reduce the number of refinements K.</translation>
    </message>
    <message>
        <source>Исследование сходимости по %1 уровням займёт около %2; самый мелкий уровень — %3 рамок, около %4 памяти.
Его можно будет отменить. Начать?</source>
        <translation>A convergence study over %1 levels will take about %2; the finest level has %3 frames and needs about %4 of memory.
It can be cancelled. Start?</translation>
    </message>
    <message>
        <source>Уровень %1 из %2 (%3): расчёт системы…</source>
        <translation>Level %1 of %2 (%3): solving the system…</translation>
    </message>
    <message>
        <source>Уровень %1 из %2 (%3): значения…</source>
        <translation>Level %1 of %2 (%3): values…</translation>
    </message>
    <message>
        <source>Величина</source>
        <translation>Quantity</translation>
    </message>
    <message>
        <source>Уровень %1
%2</source>
        <translation>Level %1
%2</translation>
    </message>
    <message>
        <source>Порядок</source>
        <translation>Order</translation>
    </message>
    <message>
        <source>Экстраполяция</source>
        <translation>Extrapolated</translation>
    </message>
    <message>
        <source>GCI, %</source>
        <translation>GCI, %</translation>
    </message>
    <message>
        <source>Примечание</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>Порядки троек</source>
        <translation>Orders of the triples</translation>
    </message>
    <message>
        <source>Отношение Роуча</source>
        <translation>Roache&apos;s ratio</translation>
    </message>
    <message>
        <source>Вывод</source>
        <translation>Verdict</translation>
    </message>
    <message>
        <source>меньше трёх уровней: порядка нет</source>
        <translation>fewer than three levels: no order</translation>
    </message>
    <message>
        <source>три последних уровня совпадают точно</source>
        <translation>the last three levels agree exactly</translation>
    </message>
    <message>
        <source>разности уровней меняют знак или обращаются в нуль: не асимптотическая область, порядка нет</source>
        <translation>the changes between levels alternate in sign or vanish: not in the asymptotic range, no order</translation>
    </message>
    <message>
        <source>порядок вне 0.5…4: не асимптотическая область, экстраполяция и GCI ненадёжны</source>
        <translation>order outside 0.5…4: not in the asymptotic range, extrapolation and GCI unreliable</translation>
    </message>
    <message>
        <source>значение на мелком уровне равно нулю: относительного GCI нет</source>
        <translation>finest value is zero: no relative GCI</translation>
    </message>
    <message>
        <source>разности уровней на уровне округления: порядка нет</source>
        <translation>the changes between levels are at rounding level: no order</translation>
    </message>
    <message>
        <source>слишком мало уровней для вывода</source>
        <translation>too few levels to judge</translation>
    </message>
    <message>
        <source>на уровне округления</source>
        <translation>at rounding level</translation>
    </message>
    <message>
        <source>порядка нет: разности меняют знак</source>
        <translation>no order: changes alternate</translation>
    </message>
    <message>
        <source>асимптотическая область</source>
        <translation>asymptotic</translation>
    </message>
    <message>
        <source>не асимптотическая область</source>
        <translation>not asymptotic</translation>
    </message>
    <message>
        <source>Исследование сходимости не выполнено: %1</source>
        <translation>Convergence study not done: %1</translation>
    </message>
    <message>
        <source>Исследование сходимости не выполнено: уровни дали разное число значений.</source>
        <translation>Convergence study not done: the levels gave different numbers of values.</translation>
    </message>
    <message>
        <source>Исследование сходимости отменено.</source>
        <translation>Convergence study cancelled.</translation>
    </message>
    <message>
        <source>%1 на %2 уровнях; каждый уровень — стационарное решение заново, свободные рамки не переносятся. Порядок, экстраполяция по Ричардсону и GCI (запас 1.25) — по трём последним уровням.</source>
        <translation>%1 at %2 levels; each level is a fresh steady solution, free frames are not carried over. Order, Richardson extrapolation and GCI (safety factor 1.25) from the last three levels.</translation>
    </message>
    <message>
        <source>Оценка погрешности (половинное разрешение)</source>
        <translation>Error estimate (half resolution)</translation>
    </message>
    <message>
        <source>Сходимость</source>
        <translation>Convergence</translation>
    </message>
    <message>
        <source>Мониторы</source>
        <translation>Monitors</translation>
    </message>
    <message>
        <source>|V| при половинном разрешении</source>
        <translation>|V| at half resolution</translation>
    </message>
    <message>
        <source>Расход при половинном разрешении</source>
        <translation>Flux at half resolution</translation>
    </message>
    <message>
        <source>Разность с половинным разрешением: ΔVx = %1, ΔVy = %2, ΔVz = %3, Δ|V| = %4 м/с, ΔCp = %5</source>
        <translation>Difference from half resolution: ΔVx = %1, ΔVy = %2, ΔVz = %3, Δ|V| = %4 m/s, ΔCp = %5</translation>
    </message>
    <message>
        <source>; разность с половинным разрешением %1 м³/с</source>
        <translation>; difference from half resolution %1 m³/s</translation>
    </message>
    <message>
        <source>; разность с половинным разрешением %1 м/с</source>
        <translation>; difference from half resolution %1 m/s</translation>
    </message>
    <message>
        <source>Оценка погрешности невозможна: числа колец, рядов и столбцов должны делиться на 2, а половина числа колец — быть чётной</source>
        <translation>No error estimate: the ring, row and column counts must be divisible by 2, and half the ring count must be even</translation>
    </message>
    <message>
        <source>Оценка погрешности невозможна: %1</source>
        <translation>No error estimate: %1</translation>
    </message>
    <message>
        <source>Половинное разрешение: колец %1, рядов %2, столбцов %3, h = %4. Наибольшая разность: |V| %5 м/с, расход %6 м³/с, Vn %7 м/с</source>
        <translation>Half resolution: %1 rings, %2 rows, %3 columns, h = %4. Largest difference: |V| %5 m/s, flux %6 m³/s, Vn %7 m/s</translation>
    </message>
    <message>
        <source> (половинное разрешение — стационарное решение, без свободных рамок)</source>
        <translation> (the half resolution is the steady solution, without free frames)</translation>
    </message>
    <message>
        <source>Ошибка значения ≈ (половинное − текущее) / (2^p − 1), p принят равным 1: знак разности обратный. Точек и сечений, где один уровень пропускает больше рамок, чем другой: %1</source>
        <translation>The value's error ≈ (half − present) / (2^p − 1), p assumed 1: the difference has the opposite sign. Points and sections where one level leaves out more frames than the other: %1</translation>
    </message>
    <message>
        <source>Показать:</source>
        <translation>Show:</translation>
    </message>
    <message>
        <source>Циркуляция свободных рамок</source>
        <translation>Circulation of the free frames</translation>
    </message>
    <message>
        <source>Сход циркуляции и ½·U_e²</source>
        <translation>Shed circulation and ½·U_e²</translation>
    </message>
    <message>
        <source>Скорость на оси у выхода</source>
        <translation>Axis velocity at the outlet</translation>
    </message>
    <message>
        <source>Дефект симметрии</source>
        <translation>Symmetry defect</translation>
    </message>
    <message>
        <source>сечения x, м:</source>
        <translation>sections x, m:</translation>
    </message>
    <message>
        <source>ячейка у L/4</source>
        <translation>cell at L/4</translation>
    </message>
    <message>
        <source>Следить за шагами</source>
        <translation>Follow the steps</translation>
    </message>
    <message>
        <source>Введите координаты x сечений через запятую или оставьте поле пустым!</source>
        <translation>Enter the x of the sections separated by commas, or leave the field empty!</translation>
    </message>
    <message>
        <source>Суммарная циркуляция свободных рамок</source>
        <translation>Total circulation of the free frames</translation>
    </message>
    <message>
        <source>Циркуляция, м²/с</source>
        <translation>Circulation, m²/s</translation>
    </message>
    <message>
        <source>Сумма Γ свободных рамок</source>
        <translation>Sum of Γ of the free frames</translation>
    </message>
    <message>
        <source>Сход циркуляции: за шаг и в секунду против ½·U_e² (U_e — скорость в центре выхода)</source>
        <translation>Shed circulation per step and per second against ½·U_e² (U_e: the speed at the outlet's centre)</translation>
    </message>
    <message>
        <source>м²/с, м²/с²</source>
        <translation>m²/s, m²/s²</translation>
    </message>
    <message>
        <source>Сход за шаг, м²/с</source>
        <translation>Shed per step, m²/s</translation>
    </message>
    <message>
        <source>Сход в секунду, м²/с²</source>
        <translation>Shed per second, m²/s²</translation>
    </message>
    <message>
        <source>½·U_e², м²/с²</source>
        <translation>½·U_e², m²/s²</translation>
    </message>
    <message>
        <source>Расход через сечения (U·H·W = %1 м³/с)</source>
        <translation>Flux through sections (U·H·W = %1 m³/s)</translation>
    </message>
    <message>
        <source>x = %1 м</source>
        <translation>x = %1 m</translation>
    </message>
    <message>
        <source>Скорость в центре выхода (L/2, 0, 0)</source>
        <translation>Velocity at the outlet's centre (L/2, 0, 0)</translation>
    </message>
    <message>
        <source>|V| = U_e</source>
        <translation>|V| = U_e</translation>
    </message>
    <message>
        <source>Дефект симметрии: наибольшая |V(p) − M V(M p)| по точкам трёх сечений</source>
        <translation>Symmetry defect: the largest |V(p) − M V(M p)| over the points of three sections</translation>
    </message>
    <message>
        <source>Дефект, м/с</source>
        <translation>Defect, m/s</translation>
    </message>
    <message>
        <source>Зеркало y → −y</source>
        <translation>Mirror y → −y</translation>
    </message>
    <message>
        <source>Зеркало z → −z</source>
        <translation>Mirror z → −z</translation>
    </message>
    <message>
        <source>Диагональ y = z</source>
        <translation>Diagonal y = z</translation>
    </message>
    <message>
        <source>Время, с</source>
        <translation>Time, s</translation>
    </message>
    <message>
        <source>Строки появятся с первым шагом.</source>
        <translation>Rows appear with the first step.</translation>
    </message>
    <message>
        <source>Слежение за шагами выключено.</source>
        <translation>Following the steps is off.</translation>
    </message>
    <message>
        <source>Шаг %1, время %2 с: свободных рамок %3, Γ = %4, сход в секунду %5 при ½·U_e² = %6; дефект симметрии %7 (y), %8 (z); строк: %9</source>
        <translation>Step %1, time %2 s: %3 free frames, Γ = %4, shed per second %5 against ½·U_e² = %6; symmetry defect %7 (y), %8 (z); rows: %9</translation>
    </message>
    <message>
        <source>кольца, сетку притока и h вместе</source>
        <translation>rings, inflow grid and h together</translation>
    </message>
    <message>
        <source>только кольца</source>
        <translation>the rings alone</translation>
    </message>
    <message>
        <source>только сетку притока (строки и столбцы)</source>
        <translation>the inflow grid alone (rows and columns)</translation>
    </message>
    <message>
        <source>только h</source>
        <translation>h alone</translation>
    </message>
    <message>
        <source>кольца и сетку притока, h вчетверо</source>
        <translation>rings and inflow grid, h quartered</translation>
    </message>
    <message>
        <source>Сгущать:</source>
        <translation>Refine:</translation>
    </message>
    <message>
        <source> Сгущается: %1.</source>
        <translation> Refined: %1.</translation>
    </message>
    <message>
        <source>Доля пропущенных рамок по уровням, %</source>
        <translation>Left-out frames&apos; share by level, %</translation>
    </message>
    <message>
        <source>Правило близости</source>
        <translation>Proximity rule</translation>
    </message>
    <message>
        <source>доля пропущенных рамок не убывает при сгущении</source>
        <translation>proximity rule does not refine</translation>
    </message>
    <message>
        <source>Пропущено рамок: %1; их скорость %2 м/с, %3 % от |V|</source>
        <translation>Left-out frames: %1; their velocity %2 m/s, %3 % of |V|</translation>
    </message>
    <message>
        <source>; пропущено рамок %1, их расход %2 м³/с (%3 % от U·H·W)</source>
        <translation>; %1 frames left out, their flux %2 m³/s (%3 % of U·H·W)</translation>
    </message>
    <message>
        <source>; точный расход %1 м³/с</source>
        <translation>; exact flux %1 m³/s</translation>
    </message>
</context>
<context>
    <name>quarnel::TfrmDiscrStepInfo</name>
    <message>
        <source>Подбор шага дискретности</source>
        <translation>Choosing the Discretization Step</translation>
    </message>
    <message>
        <source>Шаг дискретности (h) - это расстояние, на которое отодвигаются</source>
        <translation>The discretization step (h) is the distance by which the points</translation>
    </message>
    <message>
        <source>точки свободных вихревых рамок от твердой границы.</source>
        <translation>of free vortex frames are moved away from the solid boundary.</translation>
    </message>
    <message>
        <source>Также шаг дискретности учитывается при расчете влияния вихревой рамки на произвольную точку.</source>
        <translation>The discretization step also counts when the influence of a vortex frame on an arbitrary point is computed.</translation>
    </message>
    <message>
        <source>Если расстояние между некоторой точкой p и одной из точек вихревой рамки R меньше h, то влияние рамки R на точку p не учитывается.</source>
        <translation>If the distance between a point p and one of the points of a vortex frame R is less than h, the influence of R on p is ignored.</translation>
    </message>
    <message>
        <source>При выборе шага дискретности можно учитывать следующие величины:</source>
        <translation>When choosing the discretization step, consider these lengths:</translation>
    </message>
    <message>
        <source>Длина ребра многоугольных рамок:</source>
        <translation>Edge length of the polygonal frames:</translation>
    </message>
    <message>
        <source>Расстояние между многоугольными рамками:</source>
        <translation>Distance between the polygonal frames:</translation>
    </message>
    <message>
        <source>Мин. расстояние между расч. точкой и ребром вихря:</source>
        <translation>Min. distance from a calc point to a vortex edge:</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>quarnel::TfrmExtraParams</name>
    <message>
        <source>Дополнительные параметры</source>
        <translation>Additional Parameters</translation>
    </message>
    <message>
        <source>Быстрый режим</source>
        <translation>Fast mode</translation>
    </message>
    <message>
        <source>Скорости свободных рамок в двойной точности с деревом для дальнего следа; погрешность измеряется по точному расчету каждые 10 шагов.</source>
        <translation>Free-frame velocities in double precision with a tree for the far wake; the error is measured against the exact computation every 10 steps.</translation>
    </message>
    <message>
        <source>Допуск (относительная погрешность):</source>
        <translation>Tolerance (relative error):</translation>
    </message>
    <message>
        <source>Допуск быстрого режима должен быть числом от 1e-12 до 0.1!</source>
        <translation>The fast mode's tolerance must be a number from 1e-12 to 0.1!</translation>
    </message>
    <message>
        <source>Длина следа за выходом трубы, м:</source>
        <translation>Wake length past the outlet, m:</translation>
    </message>
    <message>
        <source>Свободные рамки, все углы которых лежат дальше этой длины за выходом трубы, удаляются. Пусто или 0 - без ограничения.</source>
        <translation>Free frames whose corners all lie farther than this length past the tube outlet are removed. Empty or 0 - no limit.</translation>
    </message>
    <message>
        <source>Пусто или 0 - без ограничения.</source>
        <translation>Empty or 0 - no limit.</translation>
    </message>
    <message>
        <source>ОК</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Ядро вихря на ребрах свободных рамок:</source>
        <translation>Vortex core on the free frames' ribs:</translation>
    </message>
    <message>
        <source>нет (линейный вихрь)</source>
        <translation>none (line vortex)</translation>
    </message>
    <message>
        <source>Розенхеда - Мура</source>
        <translation>Rosenhead - Moore</translation>
    </message>
    <message>
        <source>Ватистаса (n = 2)</source>
        <translation>Vatistas (n = 2)</translation>
    </message>
    <message>
        <source>Ламба - Озеена</source>
        <translation>Lamb - Oseen</translation>
    </message>
    <message>
        <source>Радиус ядра, в долях h:</source>
        <translation>Core radius, in units of h:</translation>
    </message>
    <message>
        <source>Ядро и на присоединенных рамках</source>
        <translation>Core on the bound frames too</translation>
    </message>
    <message>
        <source>Только в движении свободных рамок; система интенсивностей и все прочие скорости считаются с линейным вихрем.</source>
        <translation>In the motion of the free frames only; the intensity system and every other velocity use the line vortex.</translation>
    </message>
    <message>
        <source>Сброс с выходного кольца за шаг:</source>
        <translation>Shed from the outlet ring each step:</translation>
    </message>
    <message>
        <source>вся интенсивность кольца</source>
        <translation>the ring's whole intensity</translation>
    </message>
    <message>
        <source>снос пелены за кромку (convect)</source>
        <translation>the sheet carried past the rim (convect)</translation>
    </message>
    <message>
        <source>½·U_e² за секунду (kutta)</source>
        <translation>½·U_e² a second (kutta)</translation>
    </message>
    <message>
        <source>Снос пелены: интенсивность кольца, умноженная на Vx в центре выходного сечения и шаг по времени и деленная на удвоенный шаг колец; сходится при уменьшении шага по времени.</source>
        <translation>The sheet carried past the rim: the ring's intensity times Vx at the centre of the outlet section times the time step, over twice the ring spacing; it converges as the time step shrinks.</translation>
    </message>
    <message>
        <source>Подшаги для углов, смещающихся дальше h</source>
        <translation>Sub-steps for corners that move farther than h</translation>
    </message>
    <message>
        <source>Угол, который за шаг сместился бы дальше h, движется ceil(смещение / h) подшагами (не больше 64), каждый со скоростью в конце предыдущего.</source>
        <translation>A corner that would move farther than h in one step moves in ceil(step / h) sub-steps (at most 64), each with the velocity where the one before ended.</translation>
    </message>
    <message>
        <source>Условие непротекания:</source>
        <translation>No penetration enforced:</translation>
    </message>
    <message>
        <source>на верхней стенке (кольцевые рамки)</source>
        <translation>on the top wall (ring frames)</translation>
    </message>
    <message>
        <source>на всех стенках (рамки на каждой стенке)</source>
        <translation>on every wall (a frame on each wall)</translation>
    </message>
    <message>
        <source>На всех стенках: на каждом участке трубы по рамке на каждой из четырех стенок с расчетной точкой в ее центре. Смена перестраивает модель, как «Применить».</source>
        <translation>On every wall: on every stretch of the tube a frame on each of the four walls with a calc point at its centre. A change rebuilds the model, as “Apply” does.</translation>
    </message>
</context>
<context>
    <name>quarnel::TfrmFlatProjection</name>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
</context>
</TS>
