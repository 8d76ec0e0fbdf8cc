// The results of the study's commands and its state as Python objects: the
// diagnostics as dicts of 1-D numpy columns (one row per point, which
// pandas.DataFrame takes as it is), the frames as dicts of arrays.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <vector>

#include "diagnostics/DiagnosticTables.h"
#include "diagnostics/FlowDiagnostics.h"
#include "model/Model.h"
#include "python/PyNumbersOut.h"

namespace quarnel::python {

/// Defines the module's class Table: a dict of a diagnostic's columns whose
/// to_frame() gives them as a pandas.DataFrame, every value as it is.
void DefineTableClass(py::module_& module);

/// The columns as a Table.
py::dict AsTable(const py::dict& columns);

/// A diagnostic's table as a Table of 1-D numpy columns, one row per row of
/// the result: Real columns as numpy.longdouble, counts as int64, flags as
/// bool, walls as their planes' names ("y = +H/2").
template <typename TResult>
py::dict NumpyTable(const TDiagnosticTable<TResult>& table, const TResult& result);

/// corners (F, 4, 3), gamma (F,) and shed_step (F,).
py::dict FramesTable(const TVortexFrameArray& frames);

/// The eight parameter texts by their argument names.
py::dict TextsTable(const TParameterTexts& texts);

}  // namespace quarnel::python
