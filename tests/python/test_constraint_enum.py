"""InequalityFormulation: the enumeration that selects how an inequality
becomes a penalty, its alias IntegerEncodingMethod and the members exported
into the module namespace."""

import pickle

import pytest

import morvane
from morvane import InequalityFormulation as IF

MEMBERS = [
    ("Unary", 0),
    ("Binary", 1),
    ("InverseBinary", 2),
    ("Linear", 3),
    ("InverseLinear", 4),
    ("Relaxation", 5),
    ("RelaxationLinear", 6),
    ("RelaxationQuadra", 7),
    ("Default", 8),
]


def test_members_in_declaration_order():
    assert [(n, int(v)) for n, v in IF.__members__.items()] == MEMBERS


@pytest.mark.parametrize("name,value", MEMBERS)
def test_member(name, value):
    member = getattr(IF, name)
    assert member.name == name
    assert member.value == value
    assert int(member) == value
    assert member.__index__() == value
    assert hash(member) == value
    assert repr(member) == f"<InequalityFormulation.{name}: {value}>"
    assert str(member) == f"InequalityFormulation.{name}"
    # exported into the module namespace as the very member object
    assert getattr(morvane, name) is member
    assert IF(value) == member
    assert pickle.loads(pickle.dumps(member)) == member


def test_alias_is_the_same_class():
    assert morvane.IntegerEncodingMethod is IF
    assert morvane.IntegerEncodingMethod.Linear is IF.Linear
    # the alias does not rename anything
    assert repr(morvane.IntegerEncodingMethod.Linear) == "<InequalityFormulation.Linear: 3>"


def test_module_attributes_are_the_members():
    assert morvane.Linear.value == 3
    assert morvane.RelaxationQuadra.value == 7
    assert morvane.RelaxationQuadra.name == "RelaxationQuadra"


@pytest.mark.parametrize("other", [3, 3.0, "Linear", None])
def test_equality_is_strict(other):
    assert (IF.Linear == other) is False
    assert (IF.Linear != other) is True


def test_equality_between_members():
    assert IF.Linear == IF(3)
    assert IF.Linear != IF.Unary


def test_no_ordering():
    with pytest.raises(TypeError):
        IF.Linear < IF.InverseLinear  # noqa: B015


def test_value_outside_the_members():
    odd = IF(42)
    assert odd.name == "???"
    assert odd.value == 42
    assert int(odd) == 42
    assert odd == IF(42)
    assert odd != IF.Default


def test_class_docstring_lists_members():
    doc = IF.__doc__
    assert doc.startswith("Members:")
    positions = [doc.index(name) for name, _ in MEMBERS[:5]]
    assert positions == sorted(positions)


def test_construct_with_value_keyword():
    assert IF(value=6) == IF.RelaxationLinear
