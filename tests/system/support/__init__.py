# SPDX-License-Identifier: GPL-3.0-or-later
"""What the system checks share: waiting, processes, the project and its build."""
