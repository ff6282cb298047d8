#!/usr/bin/python3
"""Reads and operates the program's native menus from outside, through the
accessibility bus, and reads the desktop clipboard. One command per run,
its answer as JSON on standard output:

  menus             the window's menu bar and every pop-up menu on screen
  activate A B ...  clicks the item found by the label path A > B > ...
  alerts            the message dialogs on screen: their texts and buttons
  press LABEL       clicks the button of that label in a message dialog
  clipboard         the clipboard's text, or null
  page              the web page's accessible objects, in tree order: role,
                    name, description, states and depth
"""
import json
import sys

import gi

gi.require_version('Atspi', '2.0')
gi.require_version('Gdk', '3.0')
gi.require_version('Gtk', '3.0')
from gi.repository import Atspi, Gdk, Gtk  # noqa: E402

MENU_ROLES = {Atspi.Role.MENU_BAR, Atspi.Role.MENU, Atspi.Role.POPUP_MENU}
ITEM_ROLES = {Atspi.Role.MENU_ITEM, Atspi.Role.CHECK_MENU_ITEM, Atspi.Role.RADIO_MENU_ITEM}


def program():
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(index)
        if app is not None and app.get_name() == 'quillsum':
            return app
    return None


def children(node):
    return [node.get_child_at_index(i) for i in range(node.get_child_count())]


def key_binding(node):
    action = node.get_action_iface()
    if action is None or action.get_n_actions() == 0:
        return ''
    # "mnemonic;path;accelerator": the accelerator is what the item shows.
    return action.get_key_binding(0).split(';')[-1]


def describe(node):
    role = node.get_role()
    if role == Atspi.Role.SEPARATOR:
        return {'separator': True}
    entry = {'label': node.get_name()}
    states = node.get_state_set()
    entry['enabled'] = states.contains(Atspi.StateType.SENSITIVE)
    if role in MENU_ROLES:
        entry['items'] = [describe(child) for child in children(node)]
    else:
        entry['keys'] = key_binding(node)
    return entry


def find_menus(node, found, inside_menu=False):
    role = node.get_role()
    if role == Atspi.Role.MENU_BAR or (role in MENU_ROLES and not inside_menu):
        found.append((node, role))
        return
    for child in children(node):
        find_menus(child, found, inside_menu)


def menus():
    app = program()
    if app is None:
        return {'bar': None, 'popups': []}
    found = []
    find_menus(app, found)
    bar = next((describe(node)['items'] for node, role in found if role == Atspi.Role.MENU_BAR), None)
    popups = []
    for node, role in found:
        if role == Atspi.Role.MENU_BAR:
            continue
        if node.get_state_set().contains(Atspi.StateType.SHOWING):
            popups.append([describe(child) for child in children(node)])
    return {'bar': bar, 'popups': popups}


def activate(path):
    app = program()
    if app is None:
        return {'done': False, 'why': 'no program on the accessibility bus'}
    found = []
    find_menus(app, found)
    # The menu bar first, then the pop-ups on screen.
    roots = [node for node, role in found if role == Atspi.Role.MENU_BAR]
    roots += [node for node, role in found
              if role != Atspi.Role.MENU_BAR and node.get_state_set().contains(Atspi.StateType.SHOWING)]
    for root in roots:
        node = root
        for label in path:
            node = next((child for child in children(node) if child.get_name() == label), None)
            if node is None:
                break
        if node is not None and node.get_role() in ITEM_ROLES:
            return {'done': bool(node.get_action_iface().do_action(0))}
    return {'done': False, 'why': 'no item ' + ' > '.join(path)}


def find_all(node, roles, found):
    if node.get_role() in roles:
        found.append(node)
    for child in children(node):
        find_all(child, roles, found)
    return found


def alerts():
    app = program()
    shown = []
    for alert in find_all(app, {Atspi.Role.ALERT, Atspi.Role.DIALOG}, []) if app else []:
        texts = [label.get_name() for label in find_all(alert, {Atspi.Role.LABEL}, []) if label.get_name()]
        buttons = [button.get_name() for button in find_all(alert, {Atspi.Role.PUSH_BUTTON}, [])]
        shown.append({'texts': texts, 'buttons': buttons})
    return shown


def press(label):
    app = program()
    for alert in find_all(app, {Atspi.Role.ALERT, Atspi.Role.DIALOG}, []) if app else []:
        for button in find_all(alert, {Atspi.Role.PUSH_BUTTON}, []):
            if button.get_name() == label:
                return {'done': bool(button.get_action_iface().do_action(0))}
    return {'done': False, 'why': 'no button ' + label}


def text_of(node):
    text = node.get_text_iface()
    return text.get_text(0, text.get_character_count()) if text is not None else None


def page_nodes(node, depth, found):
    if node is None:
        return found
    states = node.get_state_set()
    found.append({
        'role': node.get_role_name(),
        'name': node.get_name() or '',
        'description': node.get_description() or '',
        'text': text_of(node),
        'focused': states.contains(Atspi.StateType.FOCUSED),
        'depth': depth,
    })
    for child in children(node):
        page_nodes(child, depth + 1, found)
    return found


def page():
    app = program()
    documents = find_all(app, {Atspi.Role.DOCUMENT_WEB}, []) if app else []
    return page_nodes(documents[0], 0, []) if documents else None


def clipboard():
    return {'text': Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text()}


def main():
    command = sys.argv[1] if len(sys.argv) > 1 else ''
    if command == 'menus':
        answer = menus()
    elif command == 'activate':
        answer = activate(sys.argv[2:])
    elif command == 'alerts':
        answer = alerts()
    elif command == 'press':
        answer = press(sys.argv[2])
    elif command == 'page':
        answer = page()
    elif command == 'clipboard':
        Gtk.init([])
        answer = clipboard()
    else:
        answer = {'error': 'unknown command ' + command}
    json.dump(answer, sys.stdout, ensure_ascii=False)


main()
