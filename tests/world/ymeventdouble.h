// The world tests' stand-in for the event module (ymevent_support.cpp): the trigger comes from the
// event actor's tag, and actions are counted here.
#pragma once
extern int ymEventDoubleActions;
