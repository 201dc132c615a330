// The OBJECT and PARTSYS blocks of scene scripts: script objects with ".y3o" geometry and a
// drive mode, and particle systems built from EMITTER and ATTRACTOR sub-blocks with their
// default settings.
#pragma once

#include "engine/content/y3dlexer.h"
#include "engine/content/y3dparticle.h"
#include "engine/content/y3dscript.h"
#include "engine/content/y3dstage.h"
#include "engine/content/ydir.h"

// Each reads a block body after its "{" up to the matching "}" and returns the stage, or null
// after writing the error (Y3D_ScriptFail), having freed the stage, the lexer and the block's
// record that is not yet in the stage. text is the parse's scratch of Y3D_SCRIPT_IDSIZE
// characters; sourceName is the source read.

// OBJECT: the object goes into the stage's objects under the identifier at "}", with the static
// drive bit unless the last VALUE or DROP was animated.
Y3DSTAGE *Y3D_ScriptParseObject(Y3DLEXER *lexer, Y3DSTAGE *stage, const char *identifier, char *text, YDIR *dir,
                                const char *sourceName, char *errorText);
// PARTSYS: ON or OFF, EMITTER and ATTRACTOR sub-blocks. The system is made before the first
// sub-block and goes into the stage's particle systems under the identifier at "}"; a block
// without sub-blocks adds nothing.
Y3DSTAGE *Y3D_ScriptParsePartSys(Y3DLEXER *lexer, Y3DSTAGE *stage, const char *identifier, char *text, YDIR *dir,
                                 const char *sourceName, char *errorText);
