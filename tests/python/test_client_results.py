"""The Python result classes that every client stamps out, through the
loopback client of the test module: indexing, slicing, iteration, views that
keep their result alive, copies that do not, read-only members, docstrings."""

import gc
import types

import pytest

import morvane_testclient
from morvane_testclient import client

ANSWER = """{"energies": [-1.0, 0.5, 2.0], "spins": [[1, 0], [0, 1], [1, 1]],
             "execution_time": 0.0125, "time_stamps": [1.5, 2.5],
             "run_info": {"version": "v7", "num_runs": 3},
             "feasibilities": [true, false]}"""


@pytest.fixture
def result():
    return morvane_testclient.decode(ANSWER, 2)


@pytest.fixture
def empty():
    return morvane_testclient.decode("{}", 0)


def test_class_names_follow_the_stem():
    for name in ("LoopbackClientResult", "LoopbackClientResultTiming",
                 "LoopbackClientResultRunInfo", "ClientSolution"):
        assert hasattr(client, name)


def test_client_solution_is_declared_once_in_the_first_scope():
    assert not hasattr(morvane_testclient, "ClientSolution")
    assert client.ClientSolution.__doc__ == (
        "A class that provides infomation about the physical model solution obtained by the client.")


def test_a_module_declaring_after_another_one_publishes_the_same_class():
    other = types.ModuleType("other_clients")
    morvane_testclient.declare_solution_as_another_module(other)
    assert other.ClientSolution is client.ClientSolution
    assert type(morvane_testclient.decode(ANSWER, 2)[0]) is other.ClientSolution


@pytest.mark.parametrize("cls", ["LoopbackClientResult", "LoopbackClientResultTiming",
                                 "ClientSolution", "LoopbackClientResultRunInfo"])
def test_no_class_can_be_made_from_python(cls):
    with pytest.raises(TypeError):
        getattr(client, cls)()


def test_length_and_index(result):
    assert len(result) == 3
    assert result[2].values == [1, 1]
    assert result[0].energy == -1.0
    assert result[0].frequency == 1
    with pytest.raises(IndexError) as e:
        result[3]
    assert str(e.value) == ""


@pytest.mark.parametrize("index", [-1, 1.0, "0", None])
def test_negative_float_and_other_indices_are_type_errors(result, index):
    with pytest.raises(TypeError):
        result[index]


@pytest.mark.parametrize("sl, expected", [
    (slice(-1, None), [[1, 1]]),
    (slice(None, None, 2), [[1, 0], [1, 1]]),
    (slice(5, None), []),
    (slice(None, None, -1), [[1, 1], [0, 1], [1, 0]]),
    (slice(1, None), [[0, 1], [1, 1]]),
    (slice(-10, 10), [[1, 0], [0, 1], [1, 1]]),
])
def test_slices_follow_list_rules(result, sl, expected):
    assert [s.values for s in result[sl]] == expected


def test_slice_step_zero_is_a_value_error(result):
    with pytest.raises(ValueError):
        result[::0]


def test_iteration_in_order(result):
    assert [s.energy for s in result] == [-1.0, 0.5, 2.0]
    assert [s.values for s in result.solutions] == [[1, 0], [0, 1], [1, 1]]


def test_an_empty_result(empty):
    assert len(empty) == 0
    assert empty.solutions == []
    assert list(iter(empty)) == []
    with pytest.raises(IndexError):
        empty[0]
    assert empty.timing() == 0.0
    assert empty.annealing_time_ms == 0


def test_indexing_copies_and_views_keep_the_result_alive():
    r = morvane_testclient.decode(ANSWER, 2)
    copy = r[0]
    view = r.solutions[1]
    item = next(iter(r))
    timing = r.timing
    info = r.run_info
    del r
    gc.collect()
    assert copy.values == [1, 0]
    assert view.energy == 0.5
    assert item.energy == -1.0
    assert timing.execution_time == 0.0125
    assert info.version == "v7"


def test_solution_copies_are_independent_of_their_result(result):
    a = result[0]
    b = result[0]
    assert a is not b
    assert a.values == b.values


@pytest.mark.parametrize("seconds, ms, whole", [
    (0.0125, 12.5, 12), (1.2349, 1234.9, 1234), (0.0009, 0.9, 0), (2.0, 2000.0, 2000)])
def test_execution_time_and_whole_milliseconds(seconds, ms, whole):
    r = morvane_testclient.decode('{"execution_time": %r}' % seconds, 0)
    assert r.timing() == pytest.approx(ms)
    assert r.annealing_time_ms == whole


def test_client_members(result):
    assert result.feasibilities == [True, False]
    assert result.timing.time_stamps == [1.5, 2.5]
    assert result.run_info.num_runs == 3
    stamps = result.timing.time_stamps
    stamps.append(9.0)
    assert result.timing.time_stamps == [1.5, 2.5], "every read is a new list"


@pytest.mark.parametrize("obj, attr", [
    ("result", "timing"), ("result", "solutions"), ("result", "annealing_time_ms"),
    ("solution", "values"), ("solution", "energy"), ("solution", "frequency"),
    ("timing", "execution_time")])
def test_members_are_read_only(result, obj, attr):
    target = {"result": result, "solution": result[0], "timing": result.timing}[obj]
    with pytest.raises(AttributeError):
        setattr(target, attr, 1)


def test_docstrings_come_from_the_tables():
    r = client.LoopbackClientResult
    assert r.__doc__ == "Results of the loopback client."
    assert r.annealing_time_ms.__doc__ == (
        "[Deprecated] The annealing time in a given job, measured in milliseconds.\n\n"
        ":type: :obj:`int`\n")
    assert client.ClientSolution.energy.__doc__ == (
        "The energy value of the solution.\n\n:type: :obj:`float`\n")
    assert client.ClientSolution.values.__doc__.startswith(
        "A list of the values of variables for the solution.\nThe index of the list")
    # members without an entry
    assert client.LoopbackClientResultRunInfo.version.__doc__ == "no docstring"
    assert r.feasibilities.__doc__ == "no docstring"
    # bound without docstrings: pybind's signature lines only
    assert "no docstring" not in (r.__len__.__doc__ or "")
    assert "no docstring" not in (client.LoopbackClientResultTiming.__call__.__doc__ or "")


def test_getitem_lists_both_forms_when_nothing_matches(result):
    with pytest.raises(TypeError) as e:
        result["x"]
    assert "int" in str(e.value) and "slice" in str(e.value)


def test_an_overload_group_shows_exactly_the_table_text():
    assert client.LoopbackClient.solve.__doc__ == "solve(*args, **kwargs)\nSolves the model."
    # signature lines are back on after the group
    assert "->" in client.LoopbackClient.copy.__doc__
