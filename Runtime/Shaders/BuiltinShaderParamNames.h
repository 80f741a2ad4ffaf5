#pragma once

// Names of the graphics device's built-in shader parameters. The device keeps their
// values in one block indexed by these numbers; a shader property whose name is one of
// them is interned as a kind-tagged id that indexes that block directly instead of
// getting a user id (see FastPropertyName.h).

enum
{
    kBuiltinInstanceMatrixParamCount = 6, // per-draw matrices (MVP, MV, object-to-world ...)
    kBuiltinMatrixParamCount = 17,
    kBuiltinVectorParamCount = 118,
    kBuiltinTextureParamCount = 24,
};

// Number to name. A number outside the kind's range gives "" (the empty name that ends
// each stored list), so a forged or stale id can never read past a table.
const char* GetBuiltinInstanceMatrixParamName(int number);
const char* GetBuiltinMatrixParamName(int number);
const char* GetBuiltinVectorParamName(int number);
const char* GetBuiltinTextureParamName(int number);

// Builds, once, the four name-to-number lookup lists (each sorted by byte order). Besides
// the names above they hold older aliases for existing numbers: "glstate_light0_diffuse"
// and the other fixed-function light names for the first four lights, and
// "talvo_World2Shadow"/"talvo_World2Shadow0" to "talvo_World2Shadow3" for the shadow
// matrices. The property-name table's initialiser calls it; calling it again does nothing.
void InitBuiltinParamNameTables();
// Frees the lookup lists; the number-to-name calls keep working.
void CleanupBuiltinParamNameTables();
bool AreBuiltinParamNameTablesInitialized();

// Name to number: true and the number when the name is exactly one of the kind's names
// (case-sensitive); false when it is not, or when the lists have not been built.
bool FindBuiltinInstanceMatrixParam(const char* name, int& number);
bool FindBuiltinMatrixParam(const char* name, int& number);
bool FindBuiltinVectorParam(const char* name, int& number);
bool FindBuiltinTextureParam(const char* name, int& number);
