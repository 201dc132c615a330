// Instance blocks of a model's instance text: an empty node of a compiled model names a block that
// says what to hang there (a sound, particle system, solid or event actor with its base object,
// links, description and type parameters). When an actor gets a geometry base, the blocks become
// its child actors, nested as the empty nodes nest.
//
//     lamp01
//     TYPE SOUND
//     BASEOBJNAME hum.wav
//     URL -
//     ACTUALURL -
//     DESCRIPTOR a humming lamp
//     MODE LOOP
//     }
#pragma once
#include "engine/y3dmodel.h"
#include "world/ygobject.h"

#define YM_INSTANCE_TAG_MAX 31     // longer tags skip their parameter
#define YM_INSTANCE_VALUE_MAX 255  // longer parameter values are cut to this

// The block of one node: a new actor, owned by the model actor's tree, or null.
ygObject_t *ymReadInstance(ygObject_t *model, ygObject_t *enclosing, Y3DGEOMNODE *node);
// Walks the node's children: the blocks of empty nodes become actors; the descendants of a node
// nest under the most recent empty node's actor (of the node itself when it is empty).
void ymReadInstances(ygObject_t *model, ygObject_t *enclosing, Y3DGEOMNODE *node);
