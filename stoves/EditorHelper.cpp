#include "stoves/EditorHelper.h"

namespace obl {

void EditorHelper::SetBool(int index) { (void)index; }

void EditorHelper::Update() {}

}  // namespace obl
