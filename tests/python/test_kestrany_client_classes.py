"""The Python face of the annealing-service client without a service: the
declared classes, settings and their conversions, docstrings and repr."""

import warnings

import numpy as np
import pytest

import morvane
from morvane import client

DEFAULT_URL = "https://annealing.kestrany.example/"
OBSOLETE = "The 'num_unit_steps' parameter is obsolte and removed."
CLASSES = ["KestranyClient", "KestranyClientParameters", "KestranyClientParametersOutputs",
           "KestranyClientResult", "KestranyClientResultTiming",
           "KestranyClientResultExecutionParameters", "ClientSolution"]
OUTPUT_FLAGS = ["spins", "energies", "sort", "duplicate", "feasibilities"]


def test_classes_are_declared_flat_in_the_client_module():
    for name in CLASSES:
        cls = getattr(client, name)
        assert isinstance(cls, type)
        assert cls.__module__ == "morvane.client"
        assert not [v for v in vars(cls).values() if isinstance(v, type)]


@pytest.mark.parametrize("name", CLASSES[1:])
def test_only_the_client_is_constructible(name):
    with pytest.raises(TypeError):
        getattr(client, name)()


def test_new_client_reads_defaults():
    c = client.KestranyClient()
    assert (c.token, c.url, c.proxy, c.compression) == ("", DEFAULT_URL, None, True)
    assert (c.write_request_data, c.write_response_data) == (None, None)
    p = c.parameters
    assert (p.timeout, p.num_gpus, p.penalty_calibration) == (None, None, None)
    for name in OUTPUT_FLAGS + ["num_outputs"]:
        assert getattr(p.outputs, name) is None


@pytest.mark.parametrize("args, kwargs, expected", [
    ((), {}, ("", DEFAULT_URL, None)),
    (("tok",), {}, ("tok", DEFAULT_URL, None)),
    ((), {"token": "tok"}, ("tok", DEFAULT_URL, None)),
    ((), {"proxy": "http://p:1", "token": "tok"}, ("tok", DEFAULT_URL, "http://p:1")),
    (("tok", "", ""), {}, ("tok", DEFAULT_URL, None)),
    (("tok", "http://h:1/api", "http://p:1"), {}, ("tok", "http://h:1/api", "http://p:1")),
])
def test_constructor_arguments(args, kwargs, expected):
    c = client.KestranyClient(*args, **kwargs)
    assert (c.token, c.url, c.proxy) == expected


def test_constructor_refuses_a_fourth_argument():
    with pytest.raises(TypeError):
        client.KestranyClient("a", "b", "c", "d")


def test_num_bits_is_fixed():
    c = client.KestranyClient()
    c.url = "http://elsewhere"
    c.parameters.num_gpus = 3
    assert c.num_bits == 65536


def test_url_refuses_empty_and_keeps_its_value():
    c = client.KestranyClient()
    with pytest.raises(ValueError, match="^url is empty$"):
        c.url = ""
    assert c.url == DEFAULT_URL
    c.url = "not even a url"  # examined only when a request is made
    assert c.url == "not even a url"


@pytest.mark.parametrize("owner, name, message", [
    ("parameters", "timeout", "time_out must be >= 0"),
    ("parameters", "num_gpus", "num_gpus must be >= 0"),
    ("outputs", "num_outputs", "num_outputs must be >= 0"),
])
def test_integer_settings(owner, name, message):
    c = client.KestranyClient()
    target = c.parameters if owner == "parameters" else c.parameters.outputs
    setattr(target, name, 0)
    assert getattr(target, name) == 0
    with pytest.raises(ValueError, match=f"^{message}$"):
        setattr(target, name, -1)
    assert getattr(target, name) == 0
    for bad in (1.5, "3", None):
        with pytest.raises(TypeError):
            setattr(target, name, bad)
    assert getattr(target, name) == 0


def test_integer_ranges():
    p = client.KestranyClient().parameters
    p.timeout = 2**40
    assert p.timeout == 2**40
    with pytest.raises(TypeError):
        p.timeout = 2**63
    with pytest.raises(TypeError):
        p.num_gpus = 2**31
    with pytest.raises(TypeError):
        p.outputs.num_outputs = 2**31


@pytest.mark.parametrize("value, stored", [
    (True, True), (False, False), (np.bool_(True), True), (2, True), (0.5, True), (0, False),
])
def test_truth_values(value, stored):
    o = client.KestranyClient().parameters.outputs
    for name in OUTPUT_FLAGS:
        setattr(o, name, value)
        assert getattr(o, name) is stored


@pytest.mark.parametrize("value", ["yes", [1]])
def test_truth_values_refuse_other_objects(value):
    c = client.KestranyClient()
    with pytest.raises(TypeError):
        c.parameters.outputs.sort = value
    with pytest.raises(TypeError):
        c.compression = value
    assert c.parameters.outputs.sort is None and c.compression is True


def test_string_settings():
    c = client.KestranyClient()
    for name in ("proxy", "write_request_data", "write_response_data", "token"):
        setattr(c, name, "")
        assert getattr(c, name) == ""
        with pytest.raises(TypeError):
            setattr(c, name, None)
        with pytest.raises(TypeError):
            setattr(c, name, 5)


def test_parameters_and_outputs_are_views_into_the_client():
    c = client.KestranyClient()
    p = c.parameters
    o = p.outputs
    del c
    p.timeout = 1000
    o.sort = False
    assert (p.timeout, p.outputs.sort) == (1000, False)
    c = client.KestranyClient()
    with pytest.raises(AttributeError):
        c.parameters = c.parameters
    with pytest.raises(AttributeError):
        c.parameters.outputs = c.parameters.outputs


@pytest.mark.parametrize("target", [
    lambda c: c, lambda c: c.parameters, lambda c: c.parameters.outputs])
def test_misspelt_attributes_are_refused(target):
    obj = target(client.KestranyClient())
    with pytest.raises(AttributeError):
        obj.time_out = 5


def test_num_unit_steps_is_retired():
    p = client.KestranyClient().parameters
    with pytest.warns(RuntimeWarning, match=f"^{OBSOLETE}$") as caught:
        assert p.num_unit_steps == 0
    assert len(caught) == 1
    with pytest.warns(RuntimeWarning, match=f"^{OBSOLETE}$"):
        p.num_unit_steps = 5
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(TypeError):
            p.num_unit_steps = 1.5
        with pytest.raises(RuntimeWarning):
            p.num_unit_steps


def test_docstrings():
    K = client.KestranyClient
    assert K.solve.__doc__.startswith(
        "solve(*args, **kwargs)\nSolves a given polynomial or matrix model.")
    assert "->" not in K.solve.__doc__ and K.solve.__doc__.endswith("\n")
    assert K.__init__.__doc__.startswith(
        "__init__(self: morvane.client.KestranyClient, token: str = '', url: str = '', "
        "proxy: str = '')")
    assert client.KestranyClientParameters.num_unit_steps.__doc__ in ("", None)
    assert K.write_response_data.__doc__ == K.write_request_data.__doc__
    assert client.KestranyClientResultTiming.queue_time.__doc__.endswith("\n" + " " * 8)
    assert DEFAULT_URL in K.url.__doc__
    assert K.__doc__ == "A class for using Kestrany Morvane Annealing Engine client."
    assert client.ClientSolution.__doc__.startswith("A class that provides infomation")
    assert "\u200b\u200bthat" in client.KestranyClientResult.feasibilities.__doc__
    assert "no docstring" not in "".join(
        str(getattr(getattr(client, n), a).__doc__) for n in CLASSES
        for a in vars(getattr(client, n)) if not a.startswith("_"))


def test_repr_never_shows_secrets():
    c = client.KestranyClient("s3cret", "https://user:pw@host.example/", "http://u:proxypw@p:1")
    text = repr(c)
    for secret in ("s3cret", "pw@", "proxypw"):
        assert secret not in text
    assert text.startswith("KestranyClient(url=") and "token='***'" in text


def test_polynomials_take_no_keyword():
    with pytest.raises(TypeError):
        client.KestranyClient().solve(poly=morvane.BinarySymbolGenerator().array(1)[0])
