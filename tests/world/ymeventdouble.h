// The world tests' stand-in for the event module (ymevent_support.cpp): the trigger is the first
// int of the event's record, and actions are counted here.
#pragma once
extern int ymEventDoubleActions;
