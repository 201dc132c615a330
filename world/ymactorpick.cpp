// Picking an actor: the actions of its PICK events. Kept apart from the actor record, since it is
// the one part of the actors that calls into the event module.
#include "world/ymactorevent.h"

void ymActorFirePickEvents(ygObject_t *o)
{
    ymActor_t *a = ymActorOf(o);
    if (!a)
        return;
    for (listCell_t *c = a->children; c; c = c->next) {
        ygObject_t *child = (ygObject_t *)c->item;
        if (ymActorIsType(child, YM_ACTOR_EVENT) && ymActorEventGetTrigger(child) == YM_TRIGGER_PICK)
            ymActorEventDoAction(child);
    }
}
