"""Parameter properties as Python properties, through the loopback client of
the test module."""

import warnings

import pytest

from morvane_testclient import client


@pytest.fixture
def params():
    return client.LoopbackClient().parameters


@pytest.mark.parametrize("name", ["timeout", "num_outputs", "beta", "gamma", "maxwait", "sort",
                                  "shots", "prefer", "solver"])
def test_optional_settings_start_unset(params, name):
    assert getattr(params, name) is None


def test_unset_settings_stay_out_of_the_request(params):
    assert params.request_json() == '{"mode":"COMPLETE"}'
    params.num_outputs = 2
    params.gamma = 0.1
    assert params.request_json() == '{"num_outputs":2,"gamma":0.1,"mode":"COMPLETE"}'


@pytest.mark.parametrize("name, value, back", [
    ("timeout", 1500, 1500),          # whole milliseconds
    ("maxwait", 1.5, 1.5),            # seconds
    ("maxwait", 0, 0.0),
    ("num_outputs", 0, 0),
    ("beta", 0.25, 0.25),
    ("sort", True, True),
    ("shots", 2**63, 2**63),
    ("solver", "tsp", "tsp"),
    ("prefer", "SpEeD", "speed"),     # folded to the table's lower case
    ("mode", "quick", "QUICK"),       # folded to upper case
])
def test_values_round_trip(params, name, value, back):
    setattr(params, name, value)
    got = getattr(params, name)
    assert got == back and type(got) is type(back)


@pytest.mark.parametrize("name, value, message", [
    ("num_outputs", -1, "num_outputs must be >= 0"),
    ("timeout", -1, "time_out must be >= 0"),
    ("maxwait", -0.5, "maxwait must be >= 0"),
    ("shots", 0, "shots must be > 0"),
    ("solver", "TSP", "solver is not appropriately chosen"),
])
def test_refused_values_raise_value_error_and_change_nothing(params, name, value, message):
    with pytest.raises(ValueError) as e:
        setattr(params, name, value)
    assert str(e.value) == message
    assert getattr(params, name) is None


def test_a_name_outside_the_table(params):
    params.prefer = "auto"
    with pytest.raises(IndexError) as e:
        params.prefer = "fastest"
    assert str(e.value) == "bimap<>: invalid key"
    assert params.prefer == "auto"


# (owner, setting, value set first or None for unset, refused value). None
# must be refused by every setting, bool ones included, which would otherwise
# read it as False.
@pytest.mark.parametrize("kind, name, start, value", [
    ("parameters", "num_outputs", None, None), ("parameters", "num_outputs", None, "3"),
    ("parameters", "num_outputs", None, 1.5), ("parameters", "num_outputs", 4, None),
    ("parameters", "timeout", None, None), ("parameters", "prefer", None, None),
    ("parameters", "prefer", None, 1), ("parameters", "beta", None, None),
    ("parameters", "beta", 0.5, None), ("parameters", "mode", None, None),
    ("parameters", "solver", "qap", None),
    ("parameters", "sort", None, None), ("parameters", "sort", True, None),
    ("parameters", "sort", False, None), ("parameters", "sort", True, "yes"),
    ("client", "compression", True, None), ("client", "compression", False, None),
    ("client", "url", None, None), ("client", "token", "t", None),
    ("client", "proxy", "http://127.0.0.1:3128", None),
])
def test_wrong_types_and_none_are_type_errors(kind, name, start, value):
    c = client.LoopbackClient()
    target = c.parameters if kind == "parameters" else c
    if start is not None:
        setattr(target, name, start)
    before = getattr(target, name)
    with pytest.raises(TypeError):
        setattr(target, name, value)
    after = getattr(target, name)
    assert after == before and type(after) is type(before)


def test_client_settings():
    c = client.LoopbackClient()
    with pytest.raises(ValueError, match="^url is empty$"):
        c.url = ""
    assert c.url == "http://127.0.0.1:1/"
    assert c.proxy is None and c.write_request_data is None
    c.proxy = "http://127.0.0.1:3128"
    assert c.proxy == "http://127.0.0.1:3128"
    assert c.compression is False


def test_parameters_is_the_clients_own_record_and_keeps_it_alive():
    c = client.LoopbackClient()
    p = c.parameters
    p.num_outputs = 5
    assert c.parameters.num_outputs == 5
    del c
    assert p.num_outputs == 5


def test_copies_are_independent():
    a = client.LoopbackClient()
    a.parameters.num_outputs = 1
    a.token = "first"
    b = a.copy()
    a.parameters.num_outputs = 2
    b.token = "second"
    assert b.parameters.num_outputs == 1
    assert a.token == "first"
    b.parameters.beta = 3.0
    assert a.parameters.beta is None


def test_retired_setting_warns_and_reads_zero(params):
    with pytest.warns(RuntimeWarning, match="'num_unit_steps' parameter is obsolte and removed"):
        assert params.num_unit_steps == 0
    with pytest.warns(RuntimeWarning):
        params.num_unit_steps = 10
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        assert params.num_unit_steps == 0
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(RuntimeWarning):
            params.num_unit_steps


def test_property_docstrings():
    P = client.LoopbackClientParameters
    assert P.num_outputs.__doc__ == "Number of outputs.\n\n:type: :obj:`int`\n"
    assert P.prefer.__doc__.startswith("auto or speed; 100% case-insensitive.")
    assert P.beta.__doc__ == "no docstring"
    assert "Optional[int]" in P.num_outputs.fget.__doc__
