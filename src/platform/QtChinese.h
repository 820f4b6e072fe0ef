#pragma once

// Qt's own texts (the buttons of message boxes, the file dialogs, the context menus of text
// boxes) in Chinese like the rest of the program, whatever the system's language. False when
// Qt's translation is not installed; Qt then keeps its English texts.
bool installQtChinese();
